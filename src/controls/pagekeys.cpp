#include "pagekeys.h"

#include "heldmodifiers.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace Controls {

PageKey pageKey(const QKeyEvent *event)
{
    static constexpr struct
    {
        QKeySequence::StandardKey standard;
        PageKey key;
    } standards[] = {
        {QKeySequence::Find, PageKey::Find},          {QKeySequence::FindNext, PageKey::FindNext},
        {QKeySequence::FindPrevious, PageKey::FindPrevious}, {QKeySequence::ZoomIn, PageKey::ZoomIn},
        {QKeySequence::ZoomOut, PageKey::ZoomOut},    {QKeySequence::Back, PageKey::Back},
        {QKeySequence::Forward, PageKey::Forward},    {QKeySequence::Refresh, PageKey::Reload},
        {QKeySequence::Print, PageKey::Print},
    };
    for (const auto &s : standards) {
        if (event->matches(s.standard))
            return s.key;
    }
    // Where the desktop's standard keys fall short of a browser's.
    const Qt::KeyboardModifiers held = heldModifiers(event);
    const bool ctrl = held == Qt::ControlModifier;
    const bool ctrlShift = held == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (event->key()) {
    // The find bar's text, or the selection, searched for in every chapter.
    case Qt::Key_F:
        return ctrlShift ? PageKey::FindInTextbook : PageKey::None;
    // Ctrl+plus is Ctrl+Shift+= on most layouts, and Ctrl+= is taken for it
    // too; the standard ZoomIn is an unshifted plus only.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return ctrl || ctrlShift ? PageKey::ZoomIn : PageKey::None;
    case Qt::Key_Underscore:
        return ctrlShift ? PageKey::ZoomOut : PageKey::None;
    // No standard key resets the zoom.
    case Qt::Key_0:
        return ctrl ? PageKey::ZoomReset : PageKey::None;
    // Ctrl+R reloads as F5 does; with Shift either bypasses the cache.
    case Qt::Key_R:
        return ctrl ? PageKey::Reload : ctrlShift ? PageKey::ReloadBypassingCache : PageKey::None;
    // Reads the page aloud, or pauses and resumes the reading.
    case Qt::Key_U:
        return ctrlShift ? PageKey::ReadAloud : PageKey::None;
    case Qt::Key_F5:
        return held == Qt::ShiftModifier ? PageKey::ReloadBypassingCache : PageKey::None;
    // A keyboard's own keys, whatever the desktop binds.
    case Qt::Key_Back:
        return held == Qt::NoModifier ? PageKey::Back : PageKey::None;
    case Qt::Key_Forward:
        return held == Qt::NoModifier ? PageKey::Forward : PageKey::None;
    case Qt::Key_Reload:
    case Qt::Key_Refresh:
        return held == Qt::NoModifier ? PageKey::Reload : PageKey::None;
    default:
        return PageKey::None;
    }
}

} // namespace Controls

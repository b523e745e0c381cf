#pragma once

#include <QKeyEvent>

namespace Controls {

// The modifier keys held for a key press. The keypad's flag and the
// keyboard layout's group switch are no keys a reader holds.
inline Qt::KeyboardModifiers heldModifiers(const QKeyEvent *event)
{
    return event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

} // namespace Controls

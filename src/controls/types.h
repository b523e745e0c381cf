#pragma once

#include <QObject>

// The attribute values the window description gives its controls.
namespace Controls {
Q_NAMESPACE

// How a control places itself inside its parent.
enum class TAlignLayout {
    None,     // keeps the geometry it was given
    Top,      // full width, stacked under the previous visible Top control, its own height
    Client,   // fills what the Top controls leave
    Contents, // fills the whole parent, over the other controls
};
Q_ENUM_NS(TAlignLayout)

// Where a tab control puts its headers; on the desktop, in a row along the top.
enum class TTabPosition { PlatformDefault };
Q_ENUM_NS(TTabPosition)

// How a tab control moves from one tab to another.
enum class TTabTransition { None, Slide };
Q_ENUM_NS(TTabTransition)

// Normal: the next tab comes in from the right; Reversed: from the left.
enum class TTabTransitionDirection { Normal, Reversed };
Q_ENUM_NS(TTabTransitionDirection)

} // namespace Controls

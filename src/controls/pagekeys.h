#pragma once

class QKeyEvent;

namespace Controls {

// What a key does in the chapter view (README: "Keys in the chapter view").
enum class PageKey {
    None,
    Find,
    FindNext,
    FindPrevious,
    FindInTextbook,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Back,
    Forward,
    Reload,
    ReloadBypassingCache,
    Print,
    ReadAloud,
};

// The chapter view's key for a key press, or None.
PageKey pageKey(const QKeyEvent *event);

} // namespace Controls

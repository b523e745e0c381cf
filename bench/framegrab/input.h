#pragma once

// The pointer and the keyboard, driven straight through XTest.

#include <X11/Xlib.h>

#include <string>

class Input
{
public:
    Input(Display *display, Window window);

    // Moves the pointer to x,y in the window's coordinates.
    void moveTo(int x, int y);
    // The primary button down, up, or both back to back.
    void press();
    void release();
    void click();
    // Presses and releases a key, or a chord (NAME+NAME…: pressed in order,
    // released in reverse), with Shift held for a keysym on a key's shifted
    // level. False, with a line on standard error, for a name with no key.
    bool typeKey(const std::string &chord);

private:
    Display *m_display;
    Window m_window;
    int m_screen;
};

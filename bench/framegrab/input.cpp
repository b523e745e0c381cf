/*
 * Turns window coordinates, clicks and key names into XTest events. The methods only issue
 * requests, with no XSync of their own; callers sync after a group of them, so that a move and a
 * click can go out back to back.
 */
#include "input.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <vector>

Input::Input(Display *display, Window window)
    : m_display(display)
    , m_window(window)
    , m_screen(DefaultScreen(display))
{
}

void Input::moveTo(int x, int y)
{
    Window child;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_display, m_screen, rootX, rootY, CurrentTime);
}

void Input::press()
{
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
}

void Input::release()
{
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
}

void Input::click()
{
    press();
    release();
}

bool Input::typeKey(const std::string &chord)
{
    // All names are resolved before any key goes down, so an unknown name leaves no key pressed.
    std::vector<KeyCode> codes;
    size_t from = 0;
    for (;;) {
        const size_t plus = chord.find('+', from);
        // For the last name plus is npos, and substr() stops at the end of the string.
        const std::string name = chord.substr(from, plus - from);
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
        if (!code) {
            std::fprintf(stderr, "framegrab: no key %s\n", name.c_str());
            return false;
        }
        // For "A" the key's plain level gives a and its shifted level A, so Shift goes in ahead of
        // the key and is released after it.
        if (XkbKeycodeToKeysym(m_display, code, 0, 0) != sym && XkbKeycodeToKeysym(m_display, code, 0, 1) == sym)
            codes.push_back(XKeysymToKeycode(m_display, XK_Shift_L));
        codes.push_back(code);
        if (plus == std::string::npos)
            break;
        from = plus + 1;
    }
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(m_display, *code, False, CurrentTime);
    return true;
}

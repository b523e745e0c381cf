#pragma once

// The window's pixels, grabbed from the screen (so whatever its child windows
// show is included, as on the screen), through XShm.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class Grabber
{
public:
    Grabber(Display *display, Window window);
    ~Grabber();
    Grabber(const Grabber &) = delete;
    Grabber &operator=(const Grabber &) = delete;

    // Grabs the window's area of the screen; false when the window is gone.
    bool grab();
    // FNV-1a over the grab, with its size mixed in.
    uint64_t hash() const;
    // How many different rows of pixels the grab has: 1 for a window of one
    // colour, tens for one with its controls painted.
    size_t distinctRows() const;
    // The grabbed pixels as packed RGB rows.
    std::vector<unsigned char> rgb() const;
    int width() const { return m_image->width; }
    int height() const { return m_image->height; }
    // Whether the grab differs from the one last remembered only within a
    // column at most `columns` pixels wide (a caret's blinking), then
    // remembers it.
    bool onlyColumnChanged(int columns);
    void release();

private:
    void allocate(int w, int h);

    Display *m_display;
    Window m_window;
    XShmSegmentInfo m_shm{};
    XImage *m_image = nullptr;
    std::vector<unsigned char> m_remembered;
    int m_rememberedWidth = 0;
};

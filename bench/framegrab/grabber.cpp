/*
 * Copies the window's part of the screen into a shared-memory image and derives hashes, row counts
 * and RGB pixels from it. grab() fills m_image, allocating it again when the size changes, and the
 * reading methods work on that image in place. They dereference m_image directly, so a successful
 * grab() has to come first, and again after release().
 */
#include "grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

Grabber::Grabber(Display *display, Window window)
    : m_display(display)
    , m_window(window)
{
}

Grabber::~Grabber()
{
    // Does nothing if release() has already run, as it has when main releases the grabber before
    // closing the display.
    release();
}

bool Grabber::grab()
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, m_window, &attributes) || attributes.map_state != IsViewable)
        return false;
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    // Only the part that is on the screen.
    const int screenW = DisplayWidth(m_display, DefaultScreen(m_display));
    const int screenH = DisplayHeight(m_display, DefaultScreen(m_display));
    // Cut at the right edge: a 300 wide window at x 1800 on a 1920 wide screen gives 120. The
    // height is cut likewise, and nothing left counts as a failed grab.
    const int w = std::min(attributes.width, screenW - std::max(x, 0));
    const int h = std::min(attributes.height, screenH - std::max(y, 0));
    if (w <= 0 || h <= 0)
        return false;
    // The segment is reused from grab to grab while the size stays the same.
    if (!m_image || w != m_image->width || h != m_image->height)
        allocate(w, h);
    return XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, std::max(x, 0), std::max(y, 0), AllPlanes);
}

uint64_t Grabber::hash() const
{
    // FNV-1a over 64-bit words, with the size mixed in.
    uint64_t h = 1469598103934665603ull ^ (uint64_t(m_image->width) << 32 | uint64_t(m_image->height));
    const size_t bytes = size_t(m_image->bytes_per_line) * m_image->height;
    const auto *p = reinterpret_cast<const unsigned char *>(m_image->data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }
    // The bytes left over when the total is not a multiple of 8.
    for (; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

size_t Grabber::distinctRows() const
{
    std::vector<uint64_t> rows;
    const size_t bytes = size_t(m_image->bytes_per_line);
    for (int y = 0; y < m_image->height; ++y) {
        const auto *p = reinterpret_cast<const unsigned char *>(m_image->data) + y * bytes;
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        rows.push_back(h);
    }
    // unique() drops only neighbouring duplicates, so equal hashes must be sorted together first.
    std::sort(rows.begin(), rows.end());
    return size_t(std::unique(rows.begin(), rows.end()) - rows.begin());
}

std::vector<unsigned char> Grabber::rgb() const
{
    const int w = m_image->width, h = m_image->height;
    std::vector<unsigned char> pixels(size_t(w) * h * 3);
    // In this layout each pixel lies in memory as blue, green, red and a spare byte, so it can be
    // copied without a call per pixel.
    const bool fast = m_image->bits_per_pixel == 32 && m_image->red_mask == 0xff0000 && m_image->green_mask == 0xff00
                      && m_image->blue_mask == 0xff && m_image->byte_order == LSBFirst;
    unsigned char *to = pixels.data();
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const unsigned char *>(m_image->data) + size_t(y) * m_image->bytes_per_line;
        for (int x = 0; x < w; ++x) {
            if (fast) {
                *to++ = row[4 * x + 2];
                *to++ = row[4 * x + 1];
                *to++ = row[4 * x];
            } else {
                const unsigned long p = XGetPixel(m_image, x, y);
                *to++ = static_cast<unsigned char>(p >> 16);
                *to++ = static_cast<unsigned char>(p >> 8);
                *to++ = static_cast<unsigned char>(p);
            }
        }
    }
    return pixels;
}

bool Grabber::onlyColumnChanged(int columns)
{
    const size_t stride = size_t(m_image->bytes_per_line);
    const size_t bytes = stride * m_image->height;
    const auto *now = reinterpret_cast<const unsigned char *>(m_image->data);
    bool column = false;
    // With nothing remembered yet, or after a change of size, there is nothing to compare and the
    // answer is false.
    if (m_remembered.size() == bytes && m_rememberedWidth == m_image->width) {
        const int pixel = m_image->bits_per_pixel / 8;
        int left = m_image->width, right = -1;
        for (int y = 0; y < m_image->height && pixel > 0; ++y) {
            const unsigned char *a = now + y * stride, *b = m_remembered.data() + y * stride;
            // Comparing whole rows first leaves the pixel search to the rows that differ.
            if (std::memcmp(a, b, size_t(m_image->width) * pixel) == 0)
                continue;
            for (int x = 0; x < m_image->width; ++x) {
                if (std::memcmp(a + x * pixel, b + x * pixel, pixel) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // With columns 3, changes at x 10 to 12 pass (2 < 3) and 10 to 13 do not. An identical
        // grab leaves right at -1 and gives false.
        column = right >= 0 && right - left < columns;
    }
    // Remembered whatever the answer, so the next call compares with this grab.
    m_remembered.assign(now, now + bytes);
    m_rememberedWidth = m_image->width;
    return column;
}

void Grabber::release()
{
    if (!m_image)
        return;
    XShmDetach(m_display, &m_shm);
    // The server has to have processed the detach before the memory is unmapped here.
    XSync(m_display, False);
    shmdt(m_shm.shmaddr);
    // The pixels belonged to the segment just unmapped, not to the image.
    m_image->data = nullptr;
    XDestroyImage(m_image);
    m_image = nullptr;
}

void Grabber::allocate(int w, int h)
{
    release();
    const int screen = DefaultScreen(m_display);
    m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen), ZPixmap,
                              nullptr, &m_shm, w, h);
    m_shm.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * m_image->height, IPC_CREAT | 0600);
    m_shm.shmaddr = m_image->data = static_cast<char *>(shmat(m_shm.shmid, nullptr, 0));
    m_shm.readOnly = False;
    XShmAttach(m_display, &m_shm);
    // The server must have attached before the segment is marked for removal; from then on it
    // lasts until both sides detach, even if the process dies.
    XSync(m_display, False);
    shmctl(m_shm.shmid, IPC_RMID, nullptr);
}

/*
 * Writes a frame's packed RGB bytes after a short text header; a path that cannot be opened is
 * skipped silently.
 */
#include "frame.h"

#include <cstdio>

void writePpm(const std::string &path, const Frame &frame)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
    std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), f);
    std::fclose(f);
}

#pragma once

// One frame recorded: when it was grabbed, its hash and, if kept, its pixels.

#include <cstdint>
#include <string>
#include <vector>

struct Frame
{
    int64_t time;
    uint64_t hash;
    int width, height;
    std::vector<unsigned char> rgb; // empty unless kept
    bool caret = false;             // differs from the one before only where a caret blinks
};

// Writes a kept frame as a binary PPM file.
void writePpm(const std::string &path, const Frame &frame);

#pragma once

// The one clock of framegrab's input and frames: CLOCK_MONOTONIC, in ns.

#include <cstdint>
#include <ctime>

constexpr int64_t Ms = 1000000;
constexpr long Never = 1000000000; // ms: a wait that only its deadline ends

inline int64_t now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

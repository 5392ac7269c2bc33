// What the fuzz targets share: a scratch directory for output files, a
// check that stops the run with a message, and the frame's invariants.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture/bmp_headers.h"
#include "selection/key_loop.h"
#include "selection/selection_state.h"

using namespace veltrin;

// Aborts with the failed condition, so libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// One directory for the whole fuzzing process, under TMPDIR.
inline const std::string& scratch_directory() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/veltrin-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern + "/";
    }();
    return dir;
}

// The frame is whole tiles, starts inside the picture and is no larger than
// the largest size the size keys reach.
inline void check_frame(const BITMAPINFOHEADER& info) {
    const SelectionFrame& f = selection_frame;
    FUZZ_CHECK(f.x % 8 == 0 && f.y % 8 == 0);
    FUZZ_CHECK(f.width % 8 == 0 && f.height % 8 == 0);
    FUZZ_CHECK(f.width >= 8 && f.width <= reachable_limit(size_limits.width_limit));
    FUZZ_CHECK(f.height >= 8 && f.height <= reachable_limit(size_limits.height_limit));
    FUZZ_CHECK(f.x == 0 || f.x < info.biWidth);
    FUZZ_CHECK(f.y == 0 || f.y < picture_height_magnitude(info));
    FUZZ_CHECK(f.colour < 16);
}

// A copy of the whole screen plane: the contiguous area byte for byte, and
// the off-area pages, which hold nothing for a picture inside the area.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen/video.h"

using namespace veltrin;

struct PlaneCopy {
    uint32_t width = 0, height = 0;
    std::size_t stride = 0;
    std::vector<uint8_t> area;
    std::size_t sparse = 0;

    static PlaneCopy take(const ScreenModel& screen) {
        PlaneCopy copy;
        copy.width = screen.area_width();
        copy.height = screen.area_height();
        copy.stride = static_cast<std::size_t>(std::abs(screen.area_step()));
        copy.area.resize(copy.stride * copy.height);
        for (uint32_t row = 0; row < copy.height; ++row)
            std::memcpy(copy.area.data() + row * copy.stride, screen.area_row(row), copy.stride);
        copy.sparse = screen.sparse_bytes();
        return copy;
    }
    bool matches(const ScreenModel& screen) const {
        if (screen.area_width() != width || screen.area_height() != height || screen.sparse_bytes() != sparse) return false;
        for (uint32_t row = 0; row < height; ++row)
            if (std::memcmp(area.data() + row * stride, screen.area_row(row), stride) != 0) return false;
        return true;
    }
};

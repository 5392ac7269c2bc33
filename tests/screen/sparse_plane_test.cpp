// The screen model's pages beyond the contiguous area: a page lives only
// while it holds a pixel that is not 0.
#include <gtest/gtest.h>

#include "screen/video.h"

using namespace veltrin;

// The screen model these tests draw on, as a run has one.
static ScreenModel screen;

namespace {

// A frame dragged over a huge claimed plane used to keep every 64 x 64 page
// it had ever touched: gigabytes for a picture of a few hundred bytes.
TEST(SparsePlane, PagesFreeWhenTheirPixelsAreZeroAgain) {
    screen.set_mode(kGraphicsMode);
    for (uint32_t column = 320; column < 65536; column += 8) {
        for (uint16_t row : {uint16_t{300}, uint16_t{40000}, uint16_t{65535}}) {
            screen.put(static_cast<uint16_t>(column), row, 9);
            screen.put(static_cast<uint16_t>(column + 1), row, 3);
            EXPECT_EQ(screen.get(static_cast<uint16_t>(column), row), 9);
            screen.put(static_cast<uint16_t>(column), row, 0);
            screen.put(static_cast<uint16_t>(column + 1), row, 0);
        }
        ASSERT_EQ(screen.sparse_bytes(), 0u) << "column " << column;
    }
    // A page with one pixel left keeps it.
    screen.put(1000, 1000, 7);
    screen.put(1001, 1000, 7);
    screen.put(1001, 1000, 0);
    EXPECT_EQ(screen.get(1000, 1000), 7);
    EXPECT_GT(screen.sparse_bytes(), 0u);
    screen.set_mode(kTextMode);
}

}  // namespace

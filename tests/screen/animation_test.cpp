// The animation's frames and its clock: which blocks play, when the next is
// due, and that a stopped animation sets no deadline.
#include <gtest/gtest.h>

#include "screen/animation.h"

using namespace veltrin;
using Clock = AnimationClock::Clock;

TEST(Animation, PlaysTheBlocksOfTheFramesSizeInTheirOrder) {
    SelectionView v;
    v.width = v.height = 32;
    v.blocks = {{0, 0, 32, 32, 0}, {32, 0, 16, 32, 1}, {64, 0, 32, 32, 2}, {96, 0, 32, 32, 3}};
    EXPECT_EQ(animation_frames(v), (std::vector<BlockOutline>{{0, 0, 32, 32, 0}, {64, 0, 32, 32, 2}, {96, 0, 32, 32, 3}}));
    v.width = 8;
    EXPECT_TRUE(animation_frames(v).empty());
}

TEST(Animation, TheClockStepsAtItsRateAndSkipsWhatALateWakeMissed) {
    AnimationClock clock;
    const Clock::time_point t0{};
    EXPECT_EQ(clock.wait_ms(t0), -1) << "stopped: no deadline";
    clock.start(t0);
    EXPECT_EQ(clock.rate(), 8u);
    EXPECT_EQ(clock.wait_ms(t0), 125);
    EXPECT_FALSE(clock.advance(t0 + std::chrono::milliseconds(124)));
    EXPECT_TRUE(clock.advance(t0 + std::chrono::milliseconds(125)));
    EXPECT_EQ(clock.frame(4), 1u);
    // Woken 400 ms late: the frame due then, not four in a burst.
    EXPECT_TRUE(clock.advance(t0 + std::chrono::milliseconds(650)));
    EXPECT_EQ(clock.frame(4), 1u);  // steps 2 to 5 passed; 5 of 4 frames is frame 1
    EXPECT_EQ(clock.wait_ms(t0 + std::chrono::milliseconds(650)), 100);
    clock.set_rate(faster_rate(8), t0 + std::chrono::milliseconds(650));
    EXPECT_EQ(clock.rate(), 10u);
    EXPECT_EQ(clock.wait_ms(t0 + std::chrono::milliseconds(650)), 100);
    clock.stop();
    EXPECT_EQ(clock.wait_ms(t0 + std::chrono::seconds(5)), -1);
    EXPECT_EQ(slower_rate(1), 1u);
    EXPECT_EQ(faster_rate(60), 60u);
    EXPECT_EQ(slower_rate(8), 6u);
}

// The animation the displays play on "a": the exported blocks of the
// frame's size, one after another in their order, shown in the frame over
// the Genesis's backdrop, at a rate "[" and "]" change. Nothing runs while
// it is stopped: the displays wait for events as before.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "screen/display.h"

namespace veltrin {

inline constexpr unsigned kDefaultFramesPerSecond = 8;
// The rates the keys step through.
inline constexpr unsigned kFrameRates[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 24, 30, 60};
unsigned slower_rate(unsigned fps);
unsigned faster_rate(unsigned fps);

// The blocks of `view` as wide and as high as its frame, in block order.
std::vector<BlockOutline> animation_frames(const SelectionView& view);

// Which frame shows, and when the next one is due.
class AnimationClock {
public:
    using Clock = std::chrono::steady_clock;
    void start(Clock::time_point now);
    void stop() { playing_ = false; }
    bool playing() const { return playing_; }
    // A new rate takes effect from the frame shown now.
    void set_rate(unsigned fps, Clock::time_point now);
    unsigned rate() const { return fps_; }
    // Steps to the frame due at `now`; true when it changed.
    bool advance(Clock::time_point now);
    // The frame among `count`.
    std::size_t frame(std::size_t count) const { return count == 0 ? 0 : step_ % count; }
    // How long a display may wait for events before the next frame is due:
    // -1 (for ever) while stopped, else milliseconds, at least 1.
    int wait_ms(Clock::time_point now) const;

private:
    bool playing_ = false;
    unsigned fps_ = kDefaultFramesPerSecond;
    uint64_t step_ = 0;
    Clock::time_point next_{};
};

}  // namespace veltrin

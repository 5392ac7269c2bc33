// The animation's frames and its clock.
#include "screen/animation.h"

#include <algorithm>

namespace veltrin {

// Steps an animation through the blocks that match the frame's size. The rate helpers walk
// kFrameRates, which must stay in ascending order, and stop at its ends. AnimationClock is handed
// the time by its caller: start sets the first deadline, wait_ms tells how long to sleep, and
// advance moves the step count and the deadline together once that deadline is reached.
unsigned slower_rate(unsigned fps) {
    unsigned slower = kFrameRates[0];
    for (const unsigned rate : kFrameRates) {
        if (rate < fps) slower = rate;
    }
    return slower;
}

unsigned faster_rate(unsigned fps) {
    for (const unsigned rate : kFrameRates) {
        if (rate > fps) return rate;
    }
    return std::end(kFrameRates)[-1];
}

std::vector<BlockOutline> animation_frames(const SelectionView& view) {
    std::vector<BlockOutline> frames;
    for (const BlockOutline& block : view.blocks) {
        if (block.width == view.width && block.height == view.height) frames.push_back(block);
    }
    return frames;
}

namespace {
AnimationClock::Clock::duration period(unsigned fps) {
    return std::chrono::duration_cast<AnimationClock::Clock::duration>(std::chrono::seconds(1)) / std::max(fps, 1u);
}
}  // namespace

void AnimationClock::start(Clock::time_point now) {
    playing_ = true;
    step_ = 0;
    next_ = now + period(fps_);
}

void AnimationClock::set_rate(unsigned fps, Clock::time_point now) {
    fps_ = fps;
    if (playing_) next_ = now + period(fps_);
}

bool AnimationClock::advance(Clock::time_point now) {
    if (!playing_ || now < next_) return false;
    // Frames a late wake-up missed are skipped, not played in a burst.
    const auto steps = static_cast<uint64_t>((now - next_) / period(fps_)) + 1;
    step_ += steps;
    // Counted from the old deadline, not from now, so lateness does not add up: at 10 fps, 250 ms
    // past due gives 3 steps and a deadline 50 ms ahead.
    next_ += period(fps_) * static_cast<Clock::rep>(steps);
    return true;
}

int AnimationClock::wait_ms(Clock::time_point now) const {
    if (!playing_) return -1;
    if (now >= next_) return 1;
    // Rounded up, so a wait does not end just short of the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_ - now).count();
    return static_cast<int>(std::max<decltype(left)>(left, 1));
}

}  // namespace veltrin

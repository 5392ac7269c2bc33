// The key queue: codes queued ahead of the source, and the display's undo
// request that never reaches the key observer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"

using namespace veltrin;

namespace {

TEST(DisplayKeys, OnlyAUOfItsOwnBecomesTheUndoRequest) {
    const struct {
        std::string codes;
        std::vector<int> keys;
    } cases[] = {
        {"u", {kUndoRequest}},
        {"ruU\r", {'r', kUndoRequest, 'U', 13}},
        {std::string("\0u", 2), {0, 'u'}},  // Ctrl+End: the scan code 117 stays a scan code
        {std::string("\0Mu\0", 4), {0, 'M', kUndoRequest, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int> keys;
        append_display_keys(keys, {c.codes.begin(), c.codes.end()});
        EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.codes);
    }
}

struct Observer final : KeyObserver {
    void key_consumed(uint8_t code) override { observed += static_cast<char>(code); }
    std::string observed;
};

// A source that gives one batch of display keys, then ends.
class OneBatch final : public KeySource {
public:
    explicit OneBatch(std::string codes) : codes_(std::move(codes)) {}
    bool next_codes(std::vector<uint8_t>& codes) override {
        if (codes_.empty()) return false;
        codes.insert(codes.end(), codes_.begin(), codes_.end());
        codes_.clear();
        return true;
    }
    bool ready() override { return !codes_.empty(); }
    bool next_keys(std::vector<int>& keys) override { return next_display_keys(*this, keys); }

private:
    std::string codes_;
};

TEST(KeyQueue, QueuedCodesComeFirstAndRequestsAreNotObserved) {
    Keyboard keyboard;
    OneBatch source("Mu\r");
    keyboard.use_source(&source);
    Observer observer;
    keyboard.observe(&observer);
    keyboard.queue_codes({' ', 'r'});
    std::vector<int> read;
    for (int key = keyboard.read_key(); key != kEndOfInput; key = keyboard.read_key()) read.push_back(key);
    EXPECT_EQ(read, (std::vector<int>{' ', 'r', 'M', kUndoRequest, 13}));
    EXPECT_EQ(observer.observed, " rM\r");
}

}  // namespace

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

std::string observed;
void observe(uint8_t code) { observed += static_cast<char>(code); }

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
    reset_keyboard();
    OneBatch source("Mu\r");
    use_key_source(&source);
    observed.clear();
    observe_keys(observe);
    queue_codes({' ', 'r'});
    std::vector<int> read;
    for (int key = read_key(); key != kEndOfInput; key = read_key()) read.push_back(key);
    EXPECT_EQ(read, (std::vector<int>{' ', 'r', 'M', kUndoRequest, 13}));
    EXPECT_EQ(observed, " rM\r");
    observe_keys(nullptr);
    reset_keyboard();
}

}  // namespace

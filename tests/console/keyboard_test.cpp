// The key queue: codes queued ahead of the source, and the display's undo
// request that never reaches the key observer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"

using namespace veltrin;

namespace {

struct Observer final : KeyObserver {
    void key_consumed(uint8_t code) override { observed += static_cast<char>(code); }
    std::string observed;
};

// A source that gives one batch of keys, then ends; "u" stands for a
// display's undo request.
class OneBatch final : public KeySource {
public:
    explicit OneBatch(std::string codes) : codes_(std::move(codes)) {}
    bool next_codes(std::vector<uint8_t>& codes) override {
        if (codes_.empty()) return false;
        codes.insert(codes.end(), codes_.begin(), codes_.end());
        codes_.clear();
        return true;
    }
    bool next_keys(std::vector<int>& keys) override {
        std::vector<uint8_t> codes;
        if (!next_codes(codes)) return false;
        for (uint8_t code : codes) keys.push_back(code == 'u' ? kUndoRequest : code);
        return true;
    }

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

// Fuzz target: bytes from a terminal through the escape-sequence decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/escape_decoder.h"
#include "fuzz_support.h"

using namespace veltrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    EscapeDecoder decoder;
    std::vector<uint8_t> keys;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t before = keys.size();
        decoder.feed(data[i], keys);
        // One byte finishes at most an Esc and a key, or one extended key.
        FUZZ_CHECK(keys.size() - before <= 2);
    }
    decoder.flush(keys);
    FUZZ_CHECK(!decoder.pending());
    FUZZ_CHECK(keys.size() <= 2 * size + 1);
    // After a flush the decoder starts afresh: a plain key comes out as itself.
    std::vector<uint8_t> next;
    decoder.feed('r', next);
    FUZZ_CHECK(next.size() == 1 && next[0] == 'r');
    return 0;
}

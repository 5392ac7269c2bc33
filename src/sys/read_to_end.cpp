// Reading a descriptor to its end: the same on every system, over read_fully.
#include "sys/fd_io.h"

#include <algorithm>

namespace veltrin {

Outcome read_to_end(int fd, std::size_t expected, std::string& bytes) {
    bytes.resize(std::max<std::size_t>(expected + 1, std::size_t{1} << 14));
    std::size_t held = 0;
    for (;;) {
        const ReadCount got = read_fully(fd, bytes.data() + held, bytes.size() - held);
        held += got.bytes;
        if (got.outcome.failed()) {
            bytes.resize(held);
            return got.outcome;
        }
        if (held < bytes.size()) break;
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(held);
    return {};
}

}  // namespace veltrin

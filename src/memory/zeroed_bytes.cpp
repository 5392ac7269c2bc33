// Zero-filled blocks from anonymous mappings.
#include "memory/zeroed_bytes.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace veltrin {

ZeroedBytes::ZeroedBytes(std::size_t size) {
    if (size == 0) return;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (size >= (std::size_t{4} << 20)) madvise(block, size, MADV_HUGEPAGE);  // a hint; refusal is harmless
#endif
    data_ = static_cast<uint8_t*>(block);
    size_ = size;
}

ZeroedBytes& ZeroedBytes::operator=(ZeroedBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void ZeroedBytes::discard(std::size_t begin, std::size_t end) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    begin = (begin + page - 1) / page * page;
    end = std::min(end, size_) / page * page;
    if (data_ != nullptr && begin < end) madvise(data_ + begin, end - begin, MADV_DONTNEED);  // a hint too
}

void ZeroedBytes::release() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace veltrin

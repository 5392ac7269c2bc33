// Zero-filled blocks from fresh system pages.
#include "memory/zeroed_bytes.h"

#include <algorithm>
#include <new>

#include "sys/pages.h"

namespace veltrin {

// Owns one block of system pages: construction takes it, moving hands it over and leaves the
// source empty, and release() returns it. Size 0 holds no block.
ZeroedBytes::ZeroedBytes(std::size_t size) {
    if (size == 0) return;
    void* block = map_zeroed_pages(size);
    if (block == nullptr) throw std::bad_alloc();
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
    const auto page = page_size();
    // Rounds inward to spare bytes outside the range: with 4096-byte pages, 100 to 9000 gives back
    // 4096 to 8192.
    begin = (begin + page - 1) / page * page;
    end = std::min(end, size_) / page * page;
    if (data_ != nullptr && begin < end) discard_pages(data_ + begin, end - begin);
}

void ZeroedBytes::release() {
    if (data_ != nullptr) unmap_pages(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace veltrin

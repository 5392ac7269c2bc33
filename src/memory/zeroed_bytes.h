// Zero-filled memory blocks taken straight from the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrin {

// Zero-filled bytes straight from the system: fresh pages already read as 0,
// so nothing is cleared twice, and a big block asks for huge pages so that
// filling it costs few page faults.
class ZeroedBytes {
public:
    ZeroedBytes() = default;
    explicit ZeroedBytes(std::size_t size);
    ~ZeroedBytes() { release(); }
    ZeroedBytes(ZeroedBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    ZeroedBytes& operator=(ZeroedBytes&& other) noexcept;
    uint8_t& operator[](std::size_t i) { return data_[i]; }
    uint8_t operator[](std::size_t i) const { return data_[i]; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Gives the whole system pages inside [begin, end) back; they read as 0
    // afterwards. For a reader done with a part of the block.
    void discard(std::size_t begin, std::size_t end);

private:
    void release();
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace veltrin

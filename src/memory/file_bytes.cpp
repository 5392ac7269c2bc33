// A file's bytes: a mapping where the system gives one, read bytes otherwise.
#include "memory/file_bytes.h"

namespace veltrin {

FileBytes::FileBytes() = default;
FileBytes::FileBytes(ZeroedBytes read) : read_(std::move(read)) {}
FileBytes::~FileBytes() = default;
FileBytes::FileBytes(FileBytes&&) noexcept = default;
FileBytes& FileBytes::operator=(FileBytes&&) noexcept = default;

FileBytes FileBytes::map(int fd) {
    FileBytes bytes;
    bytes.map_ = FileMap::map(fd, kFileSlack);
    return bytes;
}

// The mapping's bytes are read-only: a writer must ask writable() first.
uint8_t* FileBytes::data() { return map_ ? const_cast<uint8_t*>(map_->data()) : read_.data(); }

std::size_t FileBytes::size() const { return map_ ? map_->size() + kFileSlack : read_.size(); }

std::size_t FileBytes::mapped_size() const { return map_ ? map_->size() : 0; }

bool FileBytes::as_read() const { return !map_ || map_->as_read(); }

void FileBytes::discard(std::size_t begin, std::size_t end) {
    if (map_) {
        map_->discard(begin, end);
    } else {
        read_.discard(begin, end);
    }
}

}  // namespace veltrin

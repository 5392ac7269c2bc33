// A file's bytes in memory: the file mapped under a read lease, or read into fresh memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "memory/zeroed_bytes.h"
#include "sys/file_map.h"

namespace veltrin {

// Zero bytes after a file's bytes that a reader may load past its end.
inline constexpr std::size_t kFileSlack = 16;

// The bytes of a file as one reading found them. Either the file itself,
// mapped read-only (see FileMap: no clearing, no copy, and they stay what
// was read however another program changes the file), which must not be
// written; or bytes read into zero-filled memory, which may be.
class FileBytes {
public:
    FileBytes();
    explicit FileBytes(ZeroedBytes read);
    ~FileBytes();
    FileBytes(FileBytes&&) noexcept;
    FileBytes& operator=(FileBytes&&) noexcept;

    // The regular file open on `fd`, mapped whole with kFileSlack zero bytes
    // after it; empty (mapped() false) when it cannot be mapped, and the
    // caller reads it instead. `fd` stays the caller's.
    static FileBytes map(int fd);

    // Writable only when writable() says so.
    uint8_t* data();
    const uint8_t* data() const { return const_cast<FileBytes*>(this)->data(); }
    // The bytes that may be read: the file's and the slack after them.
    std::size_t size() const;
    bool writable() const { return map_ == nullptr; }
    bool mapped() const { return map_ != nullptr; }
    // The file's size, for a mapping.
    std::size_t mapped_size() const;
    // For a mapping, whether another program's change came after the
    // bytes were safe (see FileMap::as_read); always true for bytes read.
    bool as_read() const;
    // Gives the whole system pages inside [begin, end) back, for a reader
    // done with them; they must not be read again.
    void discard(std::size_t begin, std::size_t end);

private:
    ZeroedBytes read_;
    std::unique_ptr<FileMap> map_;
};

}  // namespace veltrin

// A file's bytes in memory: the file mapped under a read lease, or read into fresh memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "memory/zeroed_bytes.h"

namespace veltrin {

// Zero bytes after a file's bytes that a reader may load past its end.
inline constexpr std::size_t kFileSlack = 16;

// The bytes of a file as one reading found them. Either
//  - the file itself, mapped read-only under a read lease (map()): nothing is
//    cleared or copied, the pages are the system's cache of the file. When
//    another program opens the file for writing or truncates it, the
//    lease's signal first copies the bytes into memory of our own, in place
//    and at the same address, and only then lets it go on: the bytes stay
//    what was read, and reading them never faults (no SIGBUS). These bytes
//    must not be written.
//  - or bytes read into zero-filled memory, which may be written.
class FileBytes {
public:
    FileBytes();
    explicit FileBytes(ZeroedBytes read);
    ~FileBytes();
    FileBytes(FileBytes&&) noexcept;
    FileBytes& operator=(FileBytes&&) noexcept;

    // The regular file open on `fd`, mapped whole with kFileSlack zero bytes
    // or more after it; empty (mapped() false) when the file is empty or not
    // regular, or no lease or mapping can be had, and the caller reads it
    // instead. `fd` stays the caller's.
    static FileBytes map(int fd);

    // Writable only when writable() says so.
    uint8_t* data();
    const uint8_t* data() const { return const_cast<FileBytes*>(this)->data(); }
    // The bytes that may be read: the file's and the slack after them.
    std::size_t size() const;
    bool writable() const { return mapping_ == nullptr; }
    bool mapped() const { return mapping_ != nullptr; }
    // The file's size, for a mapping.
    std::size_t mapped_size() const;
    // Whether the lease was broken and the bytes are now a copy of our own.
    bool copied() const;
    // False only when the file had already changed before the copy could be
    // made (the lease ran out: the run was stopped for longer than the
    // lease-break time while another program waited to write). What could
    // no longer be read is 0 then, the rest as the file is now.
    bool as_read() const;
    // Gives the whole system pages inside [begin, end) back, for a reader
    // done with them; they must not be read again.
    void discard(std::size_t begin, std::size_t end);

    struct Mapping;

private:
    ZeroedBytes read_;
    std::unique_ptr<Mapping> mapping_;
};

}  // namespace veltrin

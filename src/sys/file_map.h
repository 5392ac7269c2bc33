// A regular file mapped read-only under a read lease, where the system allows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace veltrin {

// The bytes of a regular file, mapped read-only: nothing is cleared or
// copied, the pages are the system's cache of the file. A read lease is held
// meanwhile: when another program opens the file for writing or truncates
// it, it waits while the lease's signal copies the bytes into memory of our
// own at the same address, then goes on. So the bytes stay what was mapped
// and reading them never faults (no SIGBUS).
class FileMap {
public:
    // `fd`, open for reading, mapped whole with `slack` zero bytes after it
    // (at most a page). Null when the file is empty or not regular, when no
    // lease can be had (another program has it open for writing, it is not
    // ours, its file system keeps no leases or lets programs change it past
    // them: overlayfs, FUSE, network file systems) or the system maps no files:
    // the caller reads the file instead. `fd` stays the caller's.
    static std::unique_ptr<FileMap> map(int fd, std::size_t slack);
    ~FileMap();
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    const uint8_t* data() const;
    // The file's bytes; the slack follows.
    std::size_t size() const;
    // Whether the lease was broken and the bytes are now a copy of our own.
    bool copied() const;
    // False only when the file had already changed before the copy could be
    // made: the lease ran out, the process having been stopped for longer
    // than the system's lease-break time (45 s) while a writer waited. Bytes
    // that could no longer be read are 0 then, the rest as the file is now.
    bool as_read() const;
    // Gives the whole pages inside [begin, end) back to the system, for a
    // reader done with them (they read as the file again, or as 0 after a copy).
    void discard(std::size_t begin, std::size_t end);

    struct State;

private:
    explicit FileMap(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace veltrin

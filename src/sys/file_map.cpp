// The file's mapping, and the copy of our own that a lease break makes in its place.
#include "sys/file_map.h"

#if defined(__linux__)
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include "sys/read_lease.h"
#include "sys/unique_fd.h"
#endif

namespace veltrin {

#if defined(__linux__)

struct FileMap::State {
    UniqueFd fd;  // our own: the lease lives while it is open
    ReadLease lease;
    uint8_t* address = nullptr;
    std::size_t length = 0;  // the file's pages and one page of zeros after them
    std::size_t size = 0;    // the file's bytes
    std::size_t page = 0;
    timespec changed{}, modified{};  // the file's ctime and mtime when it was mapped
    std::atomic<bool> copied{false};
    std::atomic<bool> as_read{true};

    ~State() {
        lease.release();  // first: the handler no longer reaches these bytes
        if (address != nullptr) munmap(address, length);
    }
};

namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether every change of the file's bytes goes through this kernel's own
// file system, so that a lease holds off every writer. Not so where the
// file lies on another layer a program can write directly (overlayfs' upper
// and lower folders, the folder under a FUSE view) or on another machine
// (NFS, SMB): there a lease is granted, but a truncation underneath would
// fault the mapping (SIGBUS). Those files are read instead.
bool leases_hold_every_writer(int fd) {
    struct statfs system {};
    if (fstatfs(fd, &system) != 0) return false;
    switch (static_cast<unsigned long>(system.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
        case 0xF2F52010:  // f2fs
        case 0x3153464A:  // jfs
        case 0x858458F6:  // ramfs
            return true;
        default: return false;
    }
}

// Copies `size` bytes. With `careful` it reads through the kernel, which
// fails on a page the file no longer has (it was cut short) where a plain
// read would raise SIGBUS; such pages stay as they were (0). Async-signal-safe.
void copy_readable(uint8_t* to, const uint8_t* from, std::size_t size, bool careful, std::size_t page) {
    if (!careful) {
        std::memcpy(to, from, size);
        return;
    }
    const pid_t self = getpid();
    for (std::size_t done = 0; done < size;) {
        const std::size_t run = std::min(size - done, page - (done % page));  // a page at a time
        iovec local{to + done, run};
        iovec remote{const_cast<uint8_t*>(from) + done, run};
        const ssize_t got = process_vm_readv(self, &local, 1, &remote, 1, 0);
        if (got < 0 && errno != EFAULT) return;  // no safe way to read them: the rest stays 0
        done += run;
    }
}

// The same copy, a piece at a time, when there is no room for a second copy
// of the whole: each piece is read into this buffer, its file pages are
// replaced by zero-filled ones, and the piece is put back. Only the thread
// the handler interrupted could see a piece between the two, and it is
// stopped meanwhile.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
alignas(4096) uint8_t piece_buffer[kPieceBytes];

void copy_in_place(FileMap::State& m, bool careful) {
    for (std::size_t at = 0; at < m.length; at += kPieceBytes) {
        const std::size_t n = std::min(kPieceBytes, m.length - at);
        std::memset(piece_buffer, 0, n);
        copy_readable(piece_buffer, m.address + at, n, careful, m.page);
        if (mmap(m.address + at, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED) {
            continue;  // the file's pages stay: this piece is not safe
        }
        std::memcpy(m.address + at, piece_buffer, n);
        mprotect(m.address + at, n, PROT_READ);
    }
}

// The lease's action, in the SIGIO handler, while the other program waits:
// the bytes go into anonymous memory, which then takes the mapping's place
// in one step (mremap over it), so no access ever sees a gap.
void keep_own_copy(void* context) {
    auto& m = *static_cast<FileMap::State*>(context);
    if (m.address == nullptr || m.copied.load()) return;
    // Normally the file is still as it was mapped: its writer is waiting for
    // us. It has changed only when the lease ran out first.
    struct stat now {};
    const bool changed = fstat(m.fd.get(), &now) != 0 || now.st_size != static_cast<off_t>(m.size) ||
                         !same_time(now.st_ctim, m.changed) || !same_time(now.st_mtim, m.modified);
    void* copy = mmap(nullptr, m.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bool moved = false;
    if (copy != MAP_FAILED) {
        copy_readable(static_cast<uint8_t*>(copy), m.address, m.length, changed, m.page);
        mprotect(copy, m.length, PROT_READ);
        moved = mremap(copy, m.length, m.length, MREMAP_MAYMOVE | MREMAP_FIXED, m.address) != MAP_FAILED;
        if (!moved) munmap(copy, m.length);
    }
    if (!moved) copy_in_place(m, changed);
    m.as_read.store(!changed);
    m.copied.store(true);
}

}  // namespace

FileMap::FileMap(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileMap::~FileMap() = default;

std::unique_ptr<FileMap> FileMap::map(int fd, std::size_t slack) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (slack > page) return nullptr;
    // A break before the bytes are mapped waits, blocked, until the action
    // can copy them: this goes last, after the mapping is returned or dropped.
    const LeaseSignalBlock wait_for_the_mapping;
    auto state = std::make_unique<State>();
    state->fd.reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!state->fd || !leases_hold_every_writer(state->fd.get())) return nullptr;
    // The lease first: with it no writer can come between the size and the mapping.
    if (!state->lease.take(state->fd.get(), keep_own_copy, state.get())) return nullptr;
    struct stat status {};
    if (fstat(state->fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return nullptr;
    const auto size = static_cast<std::size_t>(status.st_size);
    // The file's pages, then one anonymous page: the slack reads 0 and never faults.
    const std::size_t length = (size + page - 1) / page * page + page;
    void* range = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (range == MAP_FAILED) return nullptr;
    if (mmap(range, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, state->fd.get(), 0) == MAP_FAILED) {
        munmap(range, length);
        return nullptr;
    }
#ifdef MADV_POPULATE_READ
    // The pages are in the system's cache already: mapping them all in one
    // call costs about what a few hundred of the page faults it spares do
    // (a frame's edge alone touches every page of a large picture).
    madvise(range, size, MADV_POPULATE_READ);  // a hint: older systems refuse it
#endif
    state->address = static_cast<uint8_t*>(range);
    state->length = length;
    state->size = size;
    state->page = page;
    state->changed = status.st_ctim;
    state->modified = status.st_mtim;
    return std::unique_ptr<FileMap>(new FileMap(std::move(state)));
}

const uint8_t* FileMap::data() const { return state_->address; }
std::size_t FileMap::size() const { return state_->size; }
bool FileMap::copied() const { return state_->copied.load(); }
bool FileMap::as_read() const { return state_->as_read.load(); }

void FileMap::discard(std::size_t begin, std::size_t end) {
    const std::size_t page = state_->page;
    begin = (begin + page - 1) / page * page;
    end = std::min(end, state_->size) / page * page;
    if (begin < end) madvise(state_->address + begin, end - begin, MADV_DONTNEED);  // a hint
}

#else  // no leases and no mappings here: every file is read

struct FileMap::State {};
FileMap::FileMap(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileMap::~FileMap() = default;
std::unique_ptr<FileMap> FileMap::map(int, std::size_t) { return nullptr; }
const uint8_t* FileMap::data() const { return nullptr; }
std::size_t FileMap::size() const { return 0; }
bool FileMap::copied() const { return false; }
bool FileMap::as_read() const { return true; }
void FileMap::discard(std::size_t, std::size_t) {}

#endif

}  // namespace veltrin

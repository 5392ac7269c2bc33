// The file system calls behind files.h (POSIX).
#include "sys/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sys/fd_io.h"

namespace veltrin {

namespace {

// Wraps the POSIX calls on paths and descriptors, mostly giving back a value or an Outcome made
// from errno. Results of fstat, stat and lstat go through one conversion, so facts mean the same
// whichever way a file was reached. Path lookups follow links by hand where realpath cannot, which
// gives a real location even for a file that does not exist yet. The opening functions differ in
// whether they wait, create or follow a link. Temporary file, mode, data sync, rename and folder
// sync are separate steps whose order the caller must keep.
FileFacts facts_from(const struct stat& status) {
    FileFacts facts;
    facts.identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    facts.size = static_cast<uint64_t>(status.st_size);
    facts.regular = S_ISREG(status.st_mode);
    facts.directory = S_ISDIR(status.st_mode);
    facts.fifo = S_ISFIFO(status.st_mode);
    facts.character_device = S_ISCHR(status.st_mode);
    // Keeps the permission, set-user-ID, set-group-ID and sticky bits and drops the file type.
    facts.mode = status.st_mode & 07777;
    facts.owner = status.st_uid;
    facts.group = status.st_gid;
    // One count of nanoseconds: 2 s and 5 ns give 2000000005.
    facts.modified = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(status.st_mtim.tv_nsec);
    return facts;
}

// The folder as open() wants it: "." for a bare name.
std::string folder_to_open(const std::string& path) {
    const std::string folder = folder_of(path);
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

Expected<FileFacts> facts_of(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return Outcome::from_errno();
    return facts_from(status);
}

// stat follows links, so these are the facts of the file a link leads to; a dangling link fails
// with ENOENT.
Expected<FileFacts> facts_at(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return Outcome::from_errno();
    return facts_from(status);
}

std::string resolved_path(const std::string& path) {
    // With a null buffer realpath allocates the result, hence the free. A path it cannot resolve,
    // such as a file not yet made, comes back unchanged.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

std::string working_folder() {
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) return {};
    std::string folder = here;
    std::free(here);
    return folder;
}

PathFacts path_facts(const std::string& path, FolderLookup& folders) {
    PathFacts found;
    struct stat status {};
    const bool there = ::lstat(path.c_str(), &status) == 0;
    found.link = there && S_ISLNK(status.st_mode);
    if (!found.link) {
        if (there) found.facts = facts_from(status);
        const std::string folder = folder_of(path);
        // Resolving just the folder works for a missing file too: for `a/b.txt` the resolved form
        // of `a/` is followed by `b.txt`.
        found.real = folders.resolved(folder) + path.substr(folder.size());
        return found;
    }
    const std::string absolute = folders.absolute(path);
    // Unlike lstat above, stat goes through the link, so failure here usually means a dangling
    // link or a loop.
    if (::stat(path.c_str(), &status) == 0) {
        found.facts = facts_from(status);
        found.real = resolved_path(absolute);
    } else {
        found.real = dangling_link_target(absolute);
        if (found.real.empty()) {
            // A loop of links: nothing can be written through it.
            const std::string folder = folder_of(path);
            found.real = folders.resolved(folder) + path.substr(folder.size());
        }
    }
    return found;
}

// Finds where a file would appear if it were created through a dangling link. An empty result
// means that the path is no such link or that its chain cannot be followed.
std::string dangling_link_target(const std::string& path) {
    std::string at = path;
    struct stat status {};
    // A chain of links is followed as far as the system would (40 links).
    for (int hop = 0; hop < 40; ++hop) {
        if (::lstat(at.c_str(), &status) != 0) {
            // Missing at the first hop, the path is no link at all. Missing later, it is the place
            // the chain points to; with any other error that place stays unknown.
            if (hop == 0 || errno != ENOENT) return {};
            const std::string folder = folder_of(at);
            const std::string resolved = resolved_path(folder.empty() ? "." : folder);
            return resolved + (resolved.ends_with("/") ? "" : "/") + at.substr(folder.size());
        }
        if (!S_ISLNK(status.st_mode)) return {};  // not a link, or a link to a file that is there
        // One stat follows the whole chain, so testing at the first hop is enough to rule out a
        // link that leads to something.
        if (hop == 0 && ::stat(at.c_str(), &status) == 0) return {};
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0) return {};
        // readlink adds no terminating zero, so the string is bounded by `n`.
        const std::string next(target, static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: `d/link` holding `x/y` leads to
        // `d/x/y`.
        at = next.starts_with("/") ? next : folder_of(at) + next;
    }
    return {};
}

Expected<std::vector<std::string>> names_in_folder(const std::string& folder) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return Outcome::from_errno();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // The name is copied because the next readdir may reuse the entry's memory.
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// O_CLOEXEC keeps the descriptor out of programs started later. `mode` matters just when the flags
// create a file.
int open_descriptor(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

// The slash stays, so folder plus name rebuilds the path, and callers cut the name off by the
// folder's length: `a/b` gives `a/`, `/b` gives `/`, `b` gives nothing.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Expected<UniqueFd> open_existing(const std::string& path, OpenFor what) {
    // O_NONBLOCK keeps the open from waiting for a FIFO's other end and stays set on the
    // descriptor; O_NOCTTY keeps a terminal from becoming the controlling one.
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY;
    UniqueFd fd;
    const int access = what == OpenFor::kRead ? O_RDONLY : what == OpenFor::kWrite ? O_WRONLY : O_RDWR;
    Outcome opened = fd.open(path, access | kFlags);
    // A file that may be written but not read still opens, write-only, so reads on an update
    // descriptor can fail.
    if (what == OpenFor::kUpdate && opened.failed() && opened.error_number() == EACCES) {
        opened = fd.open(path, O_WRONLY | kFlags);
    }
    if (opened.failed()) return opened;
    return fd;
}

Expected<UniqueFd> open_for_reading(const std::string& path) {
    UniqueFd fd;
    // Without O_NONBLOCK, opening a FIFO waits here until it has a writer.
    if (Outcome opened = fd.open(path, O_RDONLY); opened.failed()) return opened;
    return fd;
}

Expected<UniqueFd> create_unnamed_beside(const std::string& path) {
#ifdef O_TMPFILE
    UniqueFd fd;
    // O_TMPFILE takes the folder, not a file name. The file vanishes on close unless name_file
    // links it first.
    Outcome made = fd.open(folder_to_open(path), O_TMPFILE | O_RDWR, 0666);
    if (made.ok()) return fd;
    // Kernels and file systems without unnamed files say so in several ways.
    const int e = made.error_number();
    if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL) return made;
#endif
    return Outcome::failure("unnamed files are not supported here", EOPNOTSUPP);
}

Outcome name_file(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is itself a link, so it has to be followed to reach the open file. linkat
    // does not replace an existing name; it fails with EEXIST.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return Outcome::from_errno();
    return {};
}

Expected<UniqueFd> open_or_create(const std::string& path) {
    Expected<UniqueFd> fd = open_existing(path, OpenFor::kUpdate);
    if (fd.ok() || fd.outcome().error_number() != ENOENT) return fd;
    UniqueFd made;
    // Without O_EXCL, a file that another process made since the first attempt is opened as it is.
    if (Outcome created = made.open(path, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666); created.failed()) {
        return created;
    }
    return made;
}

Expected<UniqueFd> open_own_file(const std::string& path) {
    UniqueFd fd;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. Existing
    // contents are kept; write_file_whole empties the file itself.
    if (Outcome opened = fd.open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644); opened.failed()) {
        return opened;
    }
    return fd;
}

Outcome truncate_file(int fd, uint64_t size) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return Outcome::from_errno();
    return {};
}

Outcome append_only(int fd) {
    // F_SETFL sets all the status flags at once, so the current ones are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_APPEND) != 0) return Outcome::from_errno();
    return {};
}

Outcome sync_data(int fd) {
    if (::fdatasync(fd) != 0) return Outcome::from_errno();
    return {};
}

// A length of 0 means to the end of the file. Pages not yet written out are not dropped, so sync
// first.
void forget_cached_pages(int fd) { (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

Outcome sync_folder_of(const std::string& path) {
    UniqueFd folder;
    if (Outcome opened = folder.open(folder_to_open(path), O_RDONLY | O_DIRECTORY); opened.failed()) return opened;
    // Some file systems cannot sync a folder; their names are as safe as they get.
    if (::fsync(folder.get()) != 0 && errno != EINVAL && errno != EROFS) return Outcome::from_errno();
    return {};
}

Outcome replace_name(const std::string& from, const std::string& to) {
    // rename swaps the name in one step, so another program opening `to` finds the old file or the
    // new one.
    if (::rename(from.c_str(), to.c_str()) != 0) return Outcome::from_errno();
    return {};
}

Outcome remove_name(const std::string& path) {
    // A name already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Outcome::from_errno();
    return {};
}

Expected<TemporaryFile> create_temporary_beside(const std::string& path) {
    TemporaryFile made{UniqueFd(), temporary_template_beside(path)};
    // mkostemp writes the characters it chose into `name`, which then holds the real file name.
    made.fd.reset(::mkostemp(made.name.data(), O_CLOEXEC));
    if (!made.fd) return Outcome::from_errno();
    return made;
}

Outcome give_mode_of(int fd, const std::string& like) {
    // Read once: it can only be read by setting it, and the program never changes it.
    static const mode_t mask = [] {
        const mode_t was = ::umask(0);
        ::umask(was);
        return was;
    }();
    // A new file gets the mode an ordinary create would give: a mask of 022 makes 0644. An
    // existing regular file's mode takes precedence.
    uint32_t mode = 0666 & ~mask;
    if (Expected<FileFacts> old = facts_at(like); old.ok() && old->regular) mode = old->mode;
    if (::fchmod(fd, mode) != 0) return Outcome::from_errno();
    return {};
}

Outcome copy_contents(int from, int to) {
    loff_t at = 0;  // read from the start by offset: `from`'s own position stays
    for (;;) {
        // The kernel copies (or shares the blocks, where the file system
        // can) without the bytes passing through here.
        const ssize_t n = ::copy_file_range(from, &at, to, nullptr, std::size_t{1} << 30, 0);
        if (n == 0) return {};
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These errors mean the kernel cannot copy between this pair. `at` already counts what it
        // did copy, so the loop below goes on from there.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return Outcome::from_errno();
        break;  // nothing was copied by the call that failed; the rest goes by hand
    }
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), kChunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Outcome::from_errno();
        if (got == 0) return {};
        // `to` is written at its own position, which copy_file_range moved along as well, so the
        // two ways join without a gap.
        if (Outcome written = write_fully(to, buffer.data(), static_cast<std::size_t>(got)); written.failed()) {
            return written;
        }
        at += got;
    }
}

Outcome take_mode_and_owner(int fd, const FileFacts& like) {
    if (::fchmod(fd, like.mode) != 0) return Outcome::from_errno();
    // Only a privileged run can give the file another owner; otherwise it stays the user's.
    [[maybe_unused]] const int owned = ::fchown(fd, like.owner, like.group);
    return {};
}

}  // namespace veltrin

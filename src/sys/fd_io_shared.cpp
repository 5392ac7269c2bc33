// Whole reads and writes, written once over each system's calls (fd_io.cpp,
// fd_io_windows.cpp, files.cpp, files_windows.cpp): the loops across short
// counts, the checks, the reads to the end, a file replaced whole.
#include "sys/fd_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sys/files.h"
#include "sys/unique_fd.h"

namespace veltrin {

// Builds whole reads, writes, comparisons and file replacement on system calls that may move only
// some of the bytes. The loops advance by each call's count until the request is done, the file
// ends or a call fails; errno is turned into an Outcome right after the failing call, before
// anything else can change it. Reads to the end take the file's reported size as a first guess for
// the buffer and let the loop find the real end. Replacing a file fills a temporary or scratch
// file first and renames it over the target once writing, mode, optional sync and close have
// succeeded.
ReadCount read_fully(int fd, char* data, std::size_t size) {
    ReadCount result;
    while (result.bytes < size) {
        const long long n = read_some(fd, data + result.bytes, size - result.bytes);
        if (n < 0) {
            result.outcome = Outcome::from_errno();
            break;
        }
        if (n == 0) break;
        result.bytes += static_cast<std::size_t>(n);
    }
    return result;
}

Outcome write_fully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const long long n = write_some(fd, data, size);
        if (n < 0) return Outcome::from_errno();
        // A write that takes nothing sets no errno, and trying again could loop forever.
        if (n == 0) return Outcome::from_errno(EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Outcome write_fully_at(int fd, off_t offset, std::string_view text) {
    auto at = static_cast<uint64_t>(offset);
    while (!text.empty()) {
        const long long n = write_some_at(fd, text.data(), text.size(), at);
        if (n < 0) return Outcome::from_errno();
        if (n == 0) return Outcome::from_errno(EIO);
        text.remove_prefix(static_cast<std::size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    return {};
}

bool holds_at(int fd, off_t offset, std::string_view text) {
    char buffer[1 << 16];
    auto at = static_cast<uint64_t>(offset);
    while (!text.empty()) {
        const long long got = read_some_at(fd, buffer, std::min(text.size(), sizeof buffer), at);
        // The file ending before `text` does is a mismatch too. Testing `got` first keeps -1 from
        // becoming a huge length for memcmp.
        if (got <= 0 || std::memcmp(buffer, text.data(), static_cast<std::size_t>(got)) != 0) return false;
        text.remove_prefix(static_cast<std::size_t>(got));
        at += static_cast<uint64_t>(got);
    }
    return true;
}

Expected<std::string> read_to_end(int fd, std::size_t expected) {
    // The spare byte leaves the buffer unfilled when the guess is right: 20000 expected gives
    // 20001 bytes, 20000 are held, and the loop ends without doubling. Small or unknown sizes
    // start at 16384.
    std::string bytes(std::max<std::size_t>(expected + 1, std::size_t{1} << 14), '\0');
    std::size_t held = 0;
    for (;;) {
        const ReadCount got = read_fully(fd, bytes.data() + held, bytes.size() - held);
        held += got.bytes;
        if (got.outcome.failed()) return got.outcome;
        if (held < bytes.size()) break;
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(held);
    return bytes;
}

Expected<std::string> read_whole_file(const std::string& path) {
    Expected<UniqueFd> fd = open_to_read_whole(path);
    if (fd.failed()) return fd.outcome();
    // A regular file in one read (one byte more finds its end); anything
    // else, or a file that grows meanwhile, in doubling steps.
    Expected<FileFacts> facts = facts_of(fd->get());
    const std::size_t size = facts.ok() && facts->regular ? static_cast<std::size_t>(facts->size) : 0;
    return read_to_end(fd->get(), size);
}

Expected<std::string> read_whole_descriptor(int fd) {
    Expected<FileFacts> facts = facts_of(fd);
    if (facts.failed()) return facts.outcome();
    std::string bytes(static_cast<std::size_t>(facts->size) + 1, '\0');
    std::size_t held = 0;
    for (;;) {
        // Reached when the file holds more than its reported size. A read with no room left would
        // return 0 and pass for the end.
        if (held == bytes.size()) bytes.resize(bytes.size() * 2);
        const long long n = read_some_at(fd, bytes.data() + held, bytes.size() - held, held);
        if (n < 0) return Outcome::from_errno();
        if (n == 0) break;
        held += static_cast<std::size_t>(n);
    }
    bytes.resize(held);
    return bytes;
}

std::string temporary_template_beside(const std::string& path) { return folder_of(path) + ".XXXXXX"; }

const std::string& FolderLookup::resolved(const std::string& folder) {
    // A known folder keeps its entry, so each one is resolved once and later changes to its links
    // are not seen.
    const auto [at, fresh] = resolved_.try_emplace(folder);
    if (!fresh) return at->second;
    const std::string resolved = resolved_path(absolute(folder.empty() ? "." : folder));
    at->second = resolved + (resolved.ends_with("/") ? "" : "/");
    return at->second;
}

std::string FolderLookup::absolute(const std::string& path) {
    if (path.starts_with("/") || path.starts_with("\\") || (path.size() > 1 && path[1] == ':')) return path;
    // Asked for once; an empty answer is kept too, and then relative paths stay relative.
    if (!working_) working_ = working_folder();
    if (working_->empty()) return path;
    return *working_ + (working_->ends_with("/") ? "" : "/") + path;
}

Outcome write_file_whole(const std::string& path, std::string_view text, bool durable, const std::string& scratch,
                         bool resolved) {
    // The file a symbolic link names is the one replaced, not the link.
    const std::string target = resolved ? path : resolved_path(path);
    // A POSIX rename cannot cross file systems, so the temporary goes beside the target, and a
    // caller's scratch file must share its file system. Scratch is emptied because it may hold
    // longer, older contents.
    Expected<TemporaryFile> made = scratch.empty() ? create_temporary_beside(target) : [&]() -> Expected<TemporaryFile> {
        Expected<UniqueFd> own = open_own_file(scratch);
        if (own.failed()) return own.outcome();
        if (Outcome emptied = truncate_file(own->get(), 0); emptied.failed()) return emptied;
        return TemporaryFile{std::move(own.value()), scratch};
    }();
    if (made.failed()) return made.outcome();
    TemporaryFile& temporary = made.value();
    Outcome written = write_fully(temporary.fd.get(), text.data(), text.size());
    // Set before the rename, so the target's name never shows a file with the temporary's mode.
    if (written.ok()) written = give_mode_of(temporary.fd.get(), target);
    if (written.ok() && durable) written = sync_data(temporary.fd.get());
    // Closed whatever happened before, but its failure counts only if it is the first.
    if (Outcome closed = temporary.fd.close(); written.ok()) written = std::move(closed);
    if (written.ok()) written = replace_name(temporary.name, target);
    if (written.failed()) {
        (void)remove_name(temporary.name);  // the failure that stopped it is the one to report
        return written;
    }
    // The new name is an entry in the folder, which syncing the file does not cover. A failure
    // here comes after the target was already replaced.
    if (durable) return sync_folder_of(target);
    return {};
}

}  // namespace veltrin

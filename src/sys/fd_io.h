// Whole reads and writes on a file descriptor, retried across signals and
// short counts: the loops once (fd_io_shared.cpp), over the calls that move
// some bytes, which each system has (fd_io.cpp, fd_io_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "sys/expected.h"
#include "sys/unique_fd.h"

namespace veltrin {

// How many bytes a read brought, and how it went.
struct ReadCount {
    std::size_t bytes = 0;
    Outcome outcome;
};

// Reads up to `size` bytes, fewer only at the end of the file. On an error
// the outcome has the reason and `bytes` what came before it.
[[nodiscard]] ReadCount read_fully(int fd, char* data, std::size_t size);

// Writes all of `size` bytes, or gives the reason (EIO when a write took nothing).
[[nodiscard]] Outcome write_fully(int fd, const char* data, std::size_t size);

// Writes all of `text` at `offset` (pwrite: the file position stays).
[[nodiscard]] Outcome write_fully_at(int fd, off_t offset, std::string_view text);

// Whether the file holds exactly `text` from `offset` on (read with pread,
// so the file position stays); false also when it cannot be read.
[[nodiscard]] bool holds_at(int fd, off_t offset, std::string_view text);

// Reads `fd` from where it stands to its end: in one read when it holds
// `expected` bytes (one more finds the end), else in doubling steps.
[[nodiscard]] Expected<std::string> read_to_end(int fd, std::size_t expected);
// The whole file at `path`, as it is when read to its end. It is opened
// without waiting, so a FIFO that has no writer fails or reads empty instead
// of hanging; the reason alone on failure.
[[nodiscard]] Expected<std::string> read_whole_file(const std::string& path);

// The whole file open as `fd`, read by offset from its start (its position stays).
[[nodiscard]] Expected<std::string> read_whole_descriptor(int fd);

// The template for mkostemp of a temporary file beside `path`: a dot and six
// random characters in the same folder, so a long file name still has room.
std::string temporary_template_beside(const std::string& path);

// Each system's calls: some of `size` bytes moved, 0 at the end (a pipe's
// end counts), or -1 with errno set; an interrupted call is made again.
// The _at forms leave the descriptor's position where it was.
long long read_some(int fd, char* data, std::size_t size);
long long read_some_at(int fd, char* data, std::size_t size, uint64_t offset);
long long write_some(int fd, const char* data, std::size_t size);
long long write_some_at(int fd, const char* data, std::size_t size, uint64_t offset);
// `path` opened for reading without waiting at the open (a FIFO without a
// writer), then reading as a blocking descriptor.
[[nodiscard]] Expected<UniqueFd> open_to_read_whole(const std::string& path);

}  // namespace veltrin

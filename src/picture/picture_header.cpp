// The header reader: the first 54 bytes of the picture and the verdict on them.
#include "picture/picture_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

PictureFile picture_file;

namespace {

// Reads from `fd` into `file` until it holds `wanted` bytes or the file
// ends; 0, or the errno of a failed read. A regular file's block is its size
// plus one byte from the start (the next read then finds the end); anything
// else, or a file that grows meanwhile, goes on in doubling blocks. So only
// what the file holds is taken, whatever its header claims.
int read_until(int fd, PictureFile& file, std::size_t wanted) {
    while (file.size < wanted) {
        if (file.size == file.block.size()) {
            ZeroedBytes larger(std::max<std::size_t>(file.block.size() * 2, std::size_t{1} << 16));
            std::copy_n(file.block.data(), file.size, larger.data());
            file.block = std::move(larger);
        }
        const std::size_t room = std::min(file.block.size(), wanted) - file.size;
        const ssize_t n = ::read(fd, file.block.data() + file.size, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        file.size += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

HeaderStatus judge_picture_header(const BITMAPINFOHEADER& info) {
    HeaderStatus status = kConvertible;
    if (info.biBitCount != 4) status = kNot16Colours;
    if (info.biCompression != 0) status = kCompressed;
    if (status == kConvertible &&
        (info.biWidth > kMaxPictureSide || picture_height_magnitude(info) > kMaxPictureSide)) {
        status = kTooBig;
    }
    return status;
}

HeaderStatus read_picture_header(const std::string& name, PictureReport& report) {
    file_header = {};
    info_header = {};
    picture_file = {};
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report.error = "veltrin: cannot open '" + name + "': " + std::strerror(errno);
        return kCannotOpen;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        picture_file.block = ZeroedBytes(static_cast<std::size_t>(status.st_size) + 1);
    }
    // A directory opens on Linux but cannot be read.
    if (const int reason = read_until(fd, picture_file, kHeaderBytes); reason != 0) {
        ::close(fd);
        picture_file = {};
        report.error = "veltrin: cannot read '" + name + "': " + std::strerror(reason);
        return kCannotOpen;
    }
    const std::span<const uint8_t> first(picture_file.block.data(), picture_file.size);
    decode_picture_header(first, file_header, info_header);
    const HeaderStatus verdict = judge_picture_header(info_header);
    std::string explanation = explain_picture(name, first, info_header, verdict);
    if (!explanation.empty()) report.warnings.push_back(std::move(explanation));
    if (verdict == kConvertible) {
        if (const int reason = read_until(fd, picture_file, SIZE_MAX); reason != 0) {
            picture_file.error = "veltrin: cannot read '" + name + "': " + std::strerror(reason);
        }
    } else {
        picture_file = {};
    }
    ::close(fd);
    return verdict;
}

}  // namespace veltrin

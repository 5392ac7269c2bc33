// The piecewise write: every byte the source makes lands once and in order,
// whatever the file's length before, the block's length, the source's grain
// and whether the length was told; a write that fails leaves the file as it
// was, the room taken for it given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/bmp_builder.h"
#include "support/run_binary.h"
#include "sys/whole_write.h"

using namespace veltrin;

namespace {

// Bytes that tell their place: byte i of the block is (i * 7 + i / 251) & 255.
char block_byte(std::size_t i) { return static_cast<char>((i * 7 + i / 251) & 255); }

// Makes `size` bytes in grains of `grain` (or as many as the room holds when
// the grain is 0), never more than the room.
class CountingSource final : public BlockSource {
public:
    CountingSource(std::size_t size, std::size_t grain) : size_(size), grain_(grain) {}
    std::size_t fill(char* out, std::size_t room) override {
        smallest_room = std::min(smallest_room, room);
        std::size_t n = std::min(room, size_ - made_);
        if (grain_ != 0) n = n < grain_ ? (made_ + n == size_ ? n : 0) : n / grain_ * grain_;
        for (std::size_t i = 0; i < n; ++i) out[i] = block_byte(made_ + i);
        made_ += n;
        return n;
    }
    std::size_t smallest_room = ~std::size_t{0};

private:
    std::size_t size_, grain_, made_ = 0;
};

// The blocks the file holds on the disk, its room taken beyond its end included.
long long disk_blocks(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? static_cast<long long>(facts.st_blocks) : -1;
}

std::string expected_block(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = block_byte(i);
    return text;
}

TEST(WholeWrite, EveryByteOnceInOrder) {
    struct Case {
        std::size_t before;  // bytes in the file before the block
        std::size_t size;    // the block
        std::size_t grain;   // the source's unit (0: fills all the room)
    };
    const std::size_t piece = kPieceBytes;
    const Case cases[] = {
        {0, 0, 0},                   // nothing to write
        {209, 1, 0},                 // one byte after a palette
        {209, piece - 209, 158},     // exactly to the first piece's end
        {209, piece - 208, 158},     // one byte past it
        {0, 3 * piece + 77, 0},      // from an aligned start, several pieces
        {209, 5 * piece + 3, 158},   // tiles across every piece's end
        {piece - 1, 2 * piece, 1000},  // a start one byte before a piece's end
        {piece + 5, piece, 4096},    // grains as large as the least room
    };
    const std::string dir = make_temp_dir();
    for (const Case& c : cases) {
        // Not told the size; told it; told it and handing pieces to the disk.
        for (int how : {0, 1, 2}) {
            const bool told = how > 0;
            SCOPED_TRACE(testing::Message() << "before " << c.before << ", size " << c.size << ", grain " << c.grain
                                            << (told ? ", size told" : "") << (how == 2 ? ", head start" : ""));
            const std::string path = dir + "/out.s";
            const std::string head(c.before, 'p');
            write_file(path, std::vector<uint8_t>(head.begin(), head.end()));
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            CountingSource source(c.size, c.grain);
            EXPECT_EQ(write_whole(fd, source, static_cast<off_t>(c.before), told ? c.size : 0, {}, how == 2).message(), "");
            close(fd);
            EXPECT_GE(source.smallest_room, kMinPieceRoom);
            const std::string text = read_file(path);
            ASSERT_EQ(text.size(), c.before + c.size);
            EXPECT_EQ(text.substr(0, c.before), head);
            EXPECT_TRUE(text.substr(c.before) == expected_block(c.size)) << "the block's bytes differ";
        }
    }
}

// Under a file size limit that the block passes halfway (in a child, as the
// limit is the process's): the write fails with EFBIG and the file is cut
// back to its length before the block, with no room kept past its end.
TEST(WholeWrite, AFailedWriteLeavesTheFileAsItWas) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/out.s";
    const std::size_t before = 209;
    for (std::size_t limit : {before + 100, before + kPieceBytes + 1000, before + 4 * kPieceBytes}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        write_file(path, std::vector<uint8_t>(before, 'p'));
        const long long blocks_before = disk_blocks(path);
        const pid_t child = fork();
        if (child == 0) {
            const rlimit cap{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(3);
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
            CountingSource source(6 * kPieceBytes, 158);
            if (fd < 0) _exit(2);
            const Outcome written = write_whole(fd, source, static_cast<off_t>(before), 6 * kPieceBytes, {}, true);
            _exit(written.error_number() == EFBIG && written.message() == std::strerror(EFBIG) ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        const int status = wait_with_deadline(child, 30);
        ASSERT_NE(status, -1) << "the write did not end within 30 s";
        EXPECT_EQ(status, 0) << "the write did not fail with \"File too large\"";
        EXPECT_EQ(read_file(path), std::string(before, 'p'));
        EXPECT_EQ(disk_blocks(path), blocks_before) << "the room taken for the block was kept";
    }
}

// A source that kills the process it runs in (the helper) once it has made
// `after` bytes: a piece or more of the block is in the file by then.
class DyingSource final : public BlockSource {
public:
    explicit DyingSource(std::size_t after) : after_(after) {}
    std::size_t fill(char* out, std::size_t room) override {
        if (made_ >= after_) syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
        std::memset(out, 't', room);
        made_ += room;
        return room;
    }

private:
    std::size_t after_, made_ = 0;
};

// The helper killed in the middle of the block, seen through waitpid or not
// (with SIGCHLD ignored the helper is reaped unseen and waitpid fails): the
// block is undone and the failure named. In a child, as the SIGCHLD
// disposition is the process's.
TEST(WholeWrite, AKilledHelperIsUndone) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/out.s";
    const std::size_t before = 209;
    for (bool ignore_children : {false, true}) {
        for (bool killed : {false, true}) {
            SCOPED_TRACE(testing::Message() << (ignore_children ? "SIGCHLD ignored" : "SIGCHLD default")
                                            << (killed ? ", helper killed" : ", block whole"));
            write_file(path, std::vector<uint8_t>(before, 'p'));
            const long long blocks_before = disk_blocks(path);
            const pid_t child = fork();
            if (child == 0) {
                if (ignore_children) std::signal(SIGCHLD, SIG_IGN);
                const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
                if (fd < 0) _exit(2);
                DyingSource dying(2 * kPieceBytes);
                CountingSource whole(3 * kPieceBytes, 158);
                BlockSource& source = killed ? static_cast<BlockSource&>(dying) : whole;
                const Outcome written =
                    write_whole(fd, source, static_cast<off_t>(before), 3 * kPieceBytes);
                const std::string expected = killed ? "the writing process was killed" : "";
                _exit(written.message() == expected ? 0 : 1);
            }
            ASSERT_GT(child, 0);
            ASSERT_EQ(wait_with_deadline(child, 30), 0) << "write_whole did not report what happened";
            const std::string text = read_file(path);
            if (killed) {
                EXPECT_EQ(text, std::string(before, 'p'));
                EXPECT_EQ(disk_blocks(path), blocks_before) << "the room taken for the block was kept";
            } else {
                EXPECT_EQ(text.size(), before + 3 * kPieceBytes);
            }
        }
    }
}

}  // namespace

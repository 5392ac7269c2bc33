// SIGKILL in the middle of blocks many pieces long, one of them larger than
// 64 MiB: a kill aimed at the run, or at the process writing the block,
// leaves no trace of the block; after the second the run goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "reliability/child_process.h"
#include "reliability/output_parse.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"
#include "sys/whole_write.h"

using namespace veltrin;

namespace {

namespace fs = std::filesystem;

std::string picture_dir(int side) {
    const std::string dir = make_temp_dir();
    BmpSpec spec;
    spec.width = side;
    spec.height = side;
    spec.pixel = [](int x, int y) { return static_cast<uint8_t>((x * 5 + y * 11) % 16); };
    write_file(dir + "/P.BMP", build_bmp(spec));
    return dir;
}

// Waits until the output holds more than the palette and at least `past`
// bytes of the block: the block is being written. False if the block came
// whole before that could be seen, or on time out.
bool wait_mid_block(const std::string& path, long past, std::size_t tiles) {
    const long whole = static_cast<long>(kPaletteBytesOfP + tiles * 158);
    const long size = wait_file_past(path, static_cast<long>(kPaletteBytesOfP) + past, 30);
    return size >= 0 && size < whole;
}

// Holds the run's write helper still (SIGSTOP) and says whether the block
// is then still under way: the rest of a block of some MB can be written
// in less time than passes between a look at the file and a kill, so only
// a helper held still makes "the kill came mid-block" certain. `writer`
// is the helper held, or 0.
bool hold_writer_mid_block(pid_t run, const std::string& path, std::size_t tiles, pid_t& writer) {
    writer = writer_of(run, 0.05);
    if (writer <= 0 || kill(writer, SIGSTOP) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled_seconds(5));
    while (std::chrono::steady_clock::now() < deadline) {
        const char state = process_state(writer);
        if (state == '?' || state == 'Z' || state == 'X') return false;  // gone
        if (state == 'T' || state == 't') {
            const long whole = static_cast<long>(kPaletteBytesOfP + tiles * 158);
            const long size = file_size(path);
            return size > static_cast<long>(kPaletteBytesOfP) && size < whole;
        }
        std::this_thread::yield();
    }
    return false;
}

struct LargeBlock {
    const char* name;
    int side;
    int rounds;
};

// Blocks of about 20 pieces and of more than 64 MiB (once the limit of a
// single write), each killed at several points of its writing.
const LargeBlock kBlocks[] = {
    {"5.2 MB", 1448, 6},
    {"67 MB", 5216, 3},
};

TEST(LargeBlocks, SigkillOfTheRunUndoesTheBlockAtOnce) {
    if (const std::string why = children_unlisted(); !why.empty()) GTEST_SKIP() << why;
    adopt_orphans();  // the helper undoes the block after the kill; wait for it
    for (const LargeBlock& b : kBlocks) {
        const std::size_t tiles = std::size_t(b.side / 8) * (b.side / 8);
        ASSERT_GT(tiles * 158, kPieceBytes);
        const std::string dir = picture_dir(b.side);
        int caught = 0;
        for (int round = 0; round < b.rounds; ++round) {
            SCOPED_TRACE(testing::Message() << b.name << " round " << round);
            fs::remove(dir + "/P.s");
            Child child({.args = {"P.BMP"}, .directory = dir});
            ASSERT_TRUE(child.send(" tg\r"));
            // From the first piece to near the end of the block.
            const long past = static_cast<long>(tiles * 158 * round / b.rounds);
            pid_t writer = 0;
            const bool mid_block = wait_mid_block(dir + "/P.s", past, tiles) &&
                                   hold_writer_mid_block(child.pid(), dir + "/P.s", tiles, writer);
            child.signal(SIGKILL);
            EXPECT_EQ(child.wait(), 128 + SIGKILL);
            if (writer > 0) kill(writer, SIGCONT);
            // The helper sees the run gone after the piece it is writing.
            ASSERT_TRUE(wait_for_descendants(2)) << "the write helper went on for over 2 s after its run was killed";
            caught += mid_block;
            ParsedOutput p = parse_output(read_output(dir + "/P.s"), "P");
            ASSERT_TRUE(p.ok) << p.error;
            // A block that came whole before the kill stays; one under way goes.
            if (mid_block) {
                EXPECT_EQ(p.blocks.size(), 0u);
            }
            if (!p.blocks.empty()) {
                EXPECT_EQ(p.blocks[0].tiles, tiles);
            }
        }
        EXPECT_GT(caught, 0) << b.name << ": no kill came while the block was written; the test proves nothing";
    }
}

TEST(LargeBlocks, KillingTheWriterUndoesTheBlockAndTheLoopGoesOn) {
    if (const std::string why = children_unlisted(); !why.empty()) GTEST_SKIP() << why;
    const int side = kBlocks[1].side;
    const std::size_t tiles = std::size_t(side / 8) * (side / 8);
    const std::string dir = picture_dir(side);
    Child child({.args = {"P.BMP"}, .directory = dir});
    ASSERT_TRUE(child.send(" tg\r"));
    ASSERT_TRUE(wait_mid_block(dir + "/P.s", 0, tiles)) << "the block was written before it could be caught";
    const pid_t writer = writer_of(child.pid(), 10);
    ASSERT_GT(writer, 0);
    kill(writer, SIGKILL);
    // The next frame is one tile ("r" and "f" pass the limit); it becomes block 0.
    ASSERT_TRUE(child.send("rf\r\033"));
    EXPECT_EQ(child.wait(), 2);
    EXPECT_EQ(child.err(), "veltrin: cannot write 'P.s': the writing process was killed\n");
    ParsedOutput p = parse_output(read_output(dir + "/P.s"), "P");
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_EQ(p.blocks[0].tiles, 1u);
}

}  // namespace

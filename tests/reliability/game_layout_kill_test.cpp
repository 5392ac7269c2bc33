// Blocks with a name table when a run is killed in the middle of one: the
// run alone (its write helper ends the block) or with its helper (the next
// run cuts the torn block back). The run that goes on from the file keeps
// its tiles, name tables and companions agreeing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "reliability/child_process.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"
#include "support/tile_readback.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 2048;

// 64 tiles and their flips, repeated over the picture.
uint8_t repeated(int x, int y) {
    if (x >= kSide || y >= kSide) return 0;
    const int c = x / 8, r = y / 8, shape = (c * 3 + r * 5) % 64;
    int u = x % 8, v = y % 8;
    if (c % 2 == 1) u = 7 - u;
    if (r % 3 == 1) v = 7 - v;
    return static_cast<uint8_t>((u * (shape % 7 + 1) + v * (shape / 7 + 2) + shape) % 15 + 1);
}

}  // namespace

TEST(GameLayoutKill, AKillInsideANameTableBlockLeavesTilesMapsAndCompanionsAgreeing) {
    if (const std::string why = children_unlisted(); !why.empty()) GTEST_SKIP() << why;
    adopt_orphans();
    const std::string dir = make_temp_dir();
    BmpSpec spec;
    spec.width = spec.height = kSide;
    spec.pixel = repeated;
    write_file(dir + "/P.bmp", build_bmp(spec));
    const std::vector<std::string> unique = {"VELTRIN_TILES=unique"};
    const std::vector<std::string> appending = {"VELTRIN_TILES=unique", "VELTRIN_APPEND=1"};
    std::mt19937 random(37);
    int whole_kills = 0, cut = 0;
    // Rounds until a kill has torn a block, and a few more.
    for (int round = 0; round < 40 && (cut == 0 || round < 4); ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (const char* name : {"P.s", "P.h", "P.inc", "P.table.s"}) fs::remove(dir + "/" + name);
        // A first block of small frames, then the whole picture again and again.
        Child child({.args = {"-f", "P.bmp"}, .input = " rrf\r\rtttgg" + std::string(100, '\r'), .directory = dir, .env = unique});
        // Inside the whole picture's blocks, 400 KB each.
        ASSERT_GE(wait_file_past(dir + "/P.s", 450'000, 30), 0) << child.describe();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20'000));
        const pid_t writer = busy_writer_of(child.pid(), 10);
        ASSERT_GT(writer, 0) << "no block was being written; " << child.describe();
        // The helper first when both go: killed second, it would have had the
        // moment to end its block.
        const bool both = round % 2 == 1;
        // Somewhere in its 400 KB, which take it about a millisecond.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 800));
        if (both) kill(writer, SIGKILL);
        child.signal(SIGKILL);
        whole_kills += both ? 0 : 1;
        EXPECT_EQ(child.wait(30), 128 + SIGKILL);
        ASSERT_TRUE(wait_for_descendants(10));
        // The run that goes on: a block that finds every tile in the file,
        // and one of a frame never written.
        const RunResult next =
            run_veltrin({.args = {"-f", "P.bmp"}, .input = " MMMrr\rKKKfff\r\033", .directory = dir, .env = appending});
        ASSERT_EQ(next.status, 0) << next.err;
        // The killed run's whole blocks were of the whole picture.
        EXPECT_EQ(readback::disagreement(dir, "P", repeated, false, std::pair{0, 0}), "");
        // The killed run wrote every tile by its first block of the whole
        // picture (its third); the blocks after it, the mending run's too, add none.
        const readback::Output out = readback::read_output(read_file(dir + "/P.s"), "P");
        ASSERT_GE(out.blocks.size(), 5u);
        for (std::size_t i = 3; i < out.blocks.size(); ++i) EXPECT_EQ(out.blocks[i].tiles, 0u) << "block " << i;
        EXPECT_EQ(out.tiles.size(), 1u + out.blocks[0].tiles + out.blocks[1].tiles + out.blocks[2].tiles);
        cut += next.err.find("ended inside a block whose writing was killed") != std::string::npos ? 1 : 0;
        EXPECT_FALSE(fs::exists(dir + "/P.table.s~"));
    }
    EXPECT_GT(whole_kills, 0);
    EXPECT_GT(cut, 0) << "no kill tore a block; the test proves less than it says";
}

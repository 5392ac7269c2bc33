// VELTRIN_RECORD through the binary: the recording is the keys the run
// consumed, and fed back it writes the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KeyRecord : public testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        BmpSpec spec;
        spec.width = 40;
        spec.height = 24;
        spec.pixel = [](int x, int y) { return static_cast<uint8_t>((x / 8 + y / 8) % 16); };
        write_file(dir_ + "/pic.bmp", build_bmp(spec));
    }
    RunResult run(const std::string& keys, std::vector<std::string> env, std::vector<std::string> args = {"pic.bmp"}) {
        return run_veltrin({.args = std::move(args), .input = keys, .directory = dir_, .env = std::move(env)});
    }
    std::string dir_;
};

TEST_F(KeyRecord, HoldsTheConsumedKeysAndReplaysTheSameFile) {
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        std::string recorded;  // the prompt's key on, up to the Esc that ended the loop
    };
    const Case cases[] = {
        {{"pic.bmp"}, std::string(" rr\r\0P\0Mtf\r\033after", 17), std::string(" rr\r\0P\0Mtf\r\033", 12)},
        {{"-s", "-f", "pic.bmp"}, "xrrrrrrf\r+?\r", "xrrrrrrf\r+?\r"},  // the end of input acts as Esc, unrecorded
        {{"pic.bmp"}, std::string("\0P\r\033", 4), std::string("\0P\r\033", 4)},  // an arrow at the prompt
    };
    for (const Case& c : cases) {
        const RunResult recorded = run(c.keys, {"VELTRIN_RECORD=keys.rec"}, c.args);
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        const std::string output = slurp(dir_ + "/pic.s");
        EXPECT_EQ(slurp(dir_ + "/keys.rec"), c.recorded);
        const RunResult replayed = run(slurp(dir_ + "/keys.rec"), {}, c.args);
        EXPECT_EQ(replayed.status, 0);
        EXPECT_EQ(replayed.out, recorded.out);
        EXPECT_EQ(slurp(dir_ + "/pic.s"), output) << testing::PrintToString(c.keys);
    }
}

TEST_F(KeyRecord, AFileThatCannotBeCreatedStopsTheRunBeforeAnythingIsShown) {
    std::filesystem::create_directory(dir_ + "/taken");
    for (const char* path : {"no/such/dir/keys", "taken"}) {
        const RunResult result = run(" \r\033", {std::string("VELTRIN_RECORD=") + path});
        EXPECT_EQ(result.status, 2) << path;
        EXPECT_EQ(result.out, "") << path;
        EXPECT_NE(result.err.find(std::string("veltrin: cannot create '") + path + "'"), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/pic.s")) << path;
    }
    // Unset or empty: no recording, the run as always.
    const RunResult plain = run(" \r\033", {"VELTRIN_RECORD="});
    EXPECT_EQ(plain.status, 0);
}

// A recording that fills the disk is reported at the end; the run and its output go on.
TEST_F(KeyRecord, AWriteThatFailsIsReportedAndTheRunGoesOn) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fail the writes";
    const RunResult full = run(" rr\r\033", {"VELTRIN_RECORD=/dev/full"});
    EXPECT_EQ(full.status, 0);
    EXPECT_NE(full.out.find("Happy Dev!"), std::string::npos);
    EXPECT_NE(full.err.find("veltrin: the recording '/dev/full' is incomplete: No space left on device"),
              std::string::npos)
        << full.err;
    EXPECT_NE(slurp(dir_ + "/pic.s").find("_pic0:"), std::string::npos);
}

}  // namespace

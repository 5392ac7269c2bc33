// VELTRIN_RECORD and VELTRIN_REPLAY: the recording is the keys the run
// consumed, fed back it writes the same file, a replay goes on from it, and
// an undo takes its block's Enter out of it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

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

// A replay and the keys typed after it write the file of the whole session
// in one go; the new recording is that session too, also over its own replay.
TEST_F(KeyRecord, AReplayGoesOnFromWhereTheRecordingEnded) {
    struct Case {
        std::string recorded, live, whole;
        std::vector<std::string> args;
        const char* new_record;  // the new recording's file, or nullptr
    };
    const Case cases[] = {
        {" rr\rMP\r\033", "M\r\033", " rr\rMP\rM\r\033", {"pic.bmp"}, "keys.rec"},  // the same file
        {" rr\rMP\r\033", "M\r\033", " rr\rMP\rM\r\033", {"-s", "-f", "pic.bmp"}, "new.rec"},
        {" r\r", "M\r", " r\rM\r", {"pic.bmp"}, "new.rec"},                 // ended by the end of its input
        {"\033", "\r\033", "\033\r\033", {"pic.bmp"}, nullptr},            // a lone Esc answered the prompt
        {"", " r\r\033", " r\r\033", {"pic.bmp"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.recorded) + " then " + testing::PrintToString(c.live));
        write_file(dir_ + "/keys.rec", {c.recorded.begin(), c.recorded.end()});
        std::vector<std::string> env = {"VELTRIN_REPLAY=keys.rec"};
        if (c.new_record != nullptr) env.push_back(std::string("VELTRIN_RECORD=") + c.new_record);
        const RunResult resumed = run(c.live, env, c.args);
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        const std::string output = slurp(dir_ + "/pic.s");
        const RunResult whole = run(c.whole, {}, c.args);
        EXPECT_EQ(whole.out, resumed.out);
        EXPECT_EQ(slurp(dir_ + "/pic.s"), output);
        if (c.new_record == nullptr) continue;
        EXPECT_EQ(slurp(dir_ + "/" + c.new_record), c.whole);
    }
}

TEST_F(KeyRecord, AReplayThatCannotBeReadStopsTheRunBeforeAnythingIsShown) {
    std::filesystem::create_directory(dir_ + "/taken");
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {{"missing.rec", "No such file or directory"}, {"taken", "Is a directory"}};
    for (const auto& c : cases) {
        const RunResult result = run(" \r\033", {std::string("VELTRIN_REPLAY=") + c.path, "VELTRIN_RECORD=new.rec"});
        EXPECT_EQ(result.status, 2) << c.path;
        EXPECT_EQ(result.out, "") << c.path;
        EXPECT_EQ(result.err, std::string("veltrin: cannot read '") + c.path + "': " + c.reason + " (VELTRIN_REPLAY)\n");
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/pic.s")) << c.path;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/new.rec")) << c.path;
    }
}

}  // namespace

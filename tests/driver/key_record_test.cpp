// VELTRIN_RECORD and VELTRIN_REPLAY: the recording is the keys the run
// consumed, fed back it writes the same file, a replay goes on from it, and
// an undo takes its block's Enter out of it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// The switches go beside the keys, which stay the bytes of standard input; a
// replay under others says so before the prompt, and still runs.
TEST_F(KeyRecord, AReplayUnderOtherSwitchesSaysSo) {
    const std::string keys = " rr\r\033";
    ASSERT_EQ(run(keys, {"VELTRIN_RECORD=keys.rec"}, {"-s", "pic.bmp"}).status, 0);
    EXPECT_EQ(slurp(dir_ + "/keys.rec"), keys);
    EXPECT_EQ(slurp(dir_ + "/keys.rec.switches"), "-s\n");
    const std::string sprite_output = slurp(dir_ + "/pic.s");
    const struct {
        std::vector<std::string> args;
        std::string said;  // on standard error, before the prompt's answer
    } cases[] = {
        {{"-s", "pic.bmp"}, ""},
        {{"pic.bmp"}, "veltrin: the recording 'keys.rec' was made with -s, this run has no switch: its keys may make "
                      "other blocks (VELTRIN_REPLAY)\n"},
        {{"-s", "-f", "pic.bmp"}, "veltrin: the recording 'keys.rec' was made with -s, this run has -s -f: its keys "
                                  "may make other blocks (VELTRIN_REPLAY)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::filesystem::remove(dir_ + "/pic.s");  // no kept copy to tell of
        const RunResult replayed = run("", {"VELTRIN_REPLAY=keys.rec"}, c.args);
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_EQ(replayed.err, c.said);
        if (c.said.empty()) {
            EXPECT_EQ(slurp(dir_ + "/pic.s"), sprite_output);
        }
    }
}

// A recording named like one of the run's other files would overwrite it
// with key bytes: refused before anything is shown, every file as it was.
TEST_F(KeyRecord, ARecordingThatIsAnotherOfTheRunsFilesIsRefused) {
    write_file(dir_ + "/pic.s", {'o', 'l', 'd', '\n'});
    write_file(dir_ + "/pic.s~", {'k', 'e', 'p', 't', '\n'});
    std::filesystem::create_symlink("pic.s", dir_ + "/link.s");
    const std::string picture = slurp(dir_ + "/pic.bmp");
    for (const std::string& record :
         std::vector<std::string>{"pic.s", "pic.s~", "pic.bmp", "link.s", "./pic.s", "pic.h", "pic.inc~"}) {
        const RunResult result = run(" \r\033", {"VELTRIN_RECORD=" + record});
        EXPECT_EQ(result.status, 2) << record;
        EXPECT_EQ(result.out, "") << record;
        EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << record << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(slurp(dir_ + "/pic.s"), "old\n") << record;
        EXPECT_EQ(slurp(dir_ + "/pic.s~"), "kept\n") << record;
        EXPECT_EQ(slurp(dir_ + "/pic.bmp"), picture) << record;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/pic.h")) << record;
    }
}

// The recording's switches beside it would overwrite an output of that name.
TEST_F(KeyRecord, ASwitchesFileThatIsTheOutputIsRefused) {
    write_file(dir_ + "/k.switches", {'o', 'l', 'd', '\n'});
    const RunResult result = run(" \r\033", {"VELTRIN_RECORD=k", "VELTRIN_OUTPUT=k.switches"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "veltrin: 'k.switches' (the output) and 'k.switches' (where the key recording's switches are "
                          "kept) are the same file; nothing was changed\n");
    EXPECT_EQ(slurp(dir_ + "/k.switches"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/k"));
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

// A recording that fills the disk is reported at the end, and the run ends
// with status 2; the run and its output go on meanwhile.
TEST_F(KeyRecord, AWriteThatFailsIsReportedAndTheRunGoesOn) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fail the writes";
    const RunResult full = run(" rr\r\033", {"VELTRIN_RECORD=/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.out.find("Happy Dev!"), std::string::npos);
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

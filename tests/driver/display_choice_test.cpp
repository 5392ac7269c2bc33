// Which display a run gets, and what happens when a forced one cannot start.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/display_choice.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace veltrin;

namespace {

using enum DisplayKind;

TEST(DisplayChoice, CandidatesFromTheVariableAndTheTerminal) {
    struct Case {
        const char* wanted;
        bool stdin_tty, stdout_tty, window;
        std::vector<DisplayKind> kinds;
        bool forced;
    };
    const Case cases[] = {
        {"", false, false, true, {kNone}, false},  // keys piped in: headless, even with a desktop
        {"", false, true, true, {kNone}, false},
        {"", true, true, true, {kWindow, kTerminal, kNone}, false},
        {"", true, true, false, {kTerminal, kNone}, false},
        {"", true, false, true, {kWindow, kNone}, false},
        {"", true, false, false, {kNone}, false},
        {"window", false, false, false, {kWindow}, true},  // forced: the only one, whatever the terminal
        {"terminal", false, false, true, {kTerminal}, true},
        {"none", true, true, true, {kNone}, true},
    };
    for (const Case& c : cases) {
        const DisplayCandidates got = display_candidates(c.wanted, c.stdin_tty, c.stdout_tty, c.window);
        EXPECT_EQ(got.kinds, c.kinds) << "'" << c.wanted << "' " << c.stdin_tty << c.stdout_tty << c.window;
        EXPECT_EQ(got.forced, c.forced) << c.wanted;
        EXPECT_FALSE(got.unknown) << c.wanted;
    }
    const DisplayCandidates bad = display_candidates("Window", true, true, true);
    EXPECT_TRUE(bad.unknown);
    EXPECT_TRUE(bad.kinds.empty());
}

class ForcedDisplay : public testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        BmpSpec spec;
        write_file(dir_ + "/pic.bmp", build_bmp(spec));
    }
    RunResult run(std::vector<std::string> env) {
        return run_veltrin({.args = {"pic.bmp"}, .input = " r\r\033", .directory = dir_, .env = std::move(env)});
    }
    std::string dir_;
};

// A forced display that cannot start stops the run before the screen is
// cleared or the output created: status 2 and the reason on standard error.
TEST_F(ForcedDisplay, ThatCannotStartIsAnErrorBeforeAnythingIsShown) {
    struct Case {
        std::vector<std::string> env;
        const char* reason;
    };
    const Case cases[] = {
        {{"VELTRIN_DISPLAY=terminal"}, "terminal"},
        // No desktop announced: the runs start without DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER.
        {{"VELTRIN_DISPLAY=window"}, "window"},
        // The driver that many CI runners set shows nothing: no window there either.
        {{"VELTRIN_DISPLAY=window", "SDL_VIDEODRIVER=dummy"}, "window"},
        {{"VELTRIN_DISPLAY=window", "SDL_VIDEODRIVER=offscreen"}, "window"},
        {{"VELTRIN_DISPLAY=tty"}, "VELTRIN_DISPLAY='tty'"},
    };
    for (const Case& c : cases) {
        const RunResult result = run(c.env);
        EXPECT_EQ(result.status, 2) << c.env[0];
        EXPECT_EQ(result.out, "") << c.env[0];
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("veltrin: "), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/pic.s")) << c.env[0];
    }
}

TEST_F(ForcedDisplay, NoneRunsOnPipedKeysAsWithoutTheVariable) {
    const RunResult forced = run({"VELTRIN_DISPLAY=none"});
    const std::string forced_output = read_file(dir_ + "/pic.s");
    const RunResult plain = run({});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out, plain.out);
    EXPECT_EQ(forced_output, read_file(dir_ + "/pic.s"));
    EXPECT_NE(forced_output.find("_pic0_HSize:\tdc.w\t$2\n"), std::string::npos);
}

}  // namespace

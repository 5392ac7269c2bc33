// Which display a run gets. (What a run does when a forced one cannot start
// is a case in tests/cli/display.)
#include <gtest/gtest.h>

#include "driver/display_choice.h"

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

}  // namespace

// --version: an unknown switch on standard output, the project's version on
// standard error; the release notes start with that version.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include "support/run_binary.h"

using namespace std::string_literals;

namespace {

const std::string kVersion = VELTRIN_VERSION;

// MAJOR.MINOR.PATCH, each a run of digits (without <regex>, whose GCC 12
// headers warn under the sanitizers).
bool three_numbers(const std::string& text) {
    int parts = 1;
    bool digit_seen = false;
    for (const char c : text) {
        if (c == '.' && digit_seen && parts < 3) {
            ++parts;
            digit_seen = false;
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            digit_seen = true;
        } else {
            return false;
        }
    }
    return parts == 3 && digit_seen;
}

TEST(Version, TheVersionSwitchIsUnknownAndNamesTheProjectVersionOnStandardError) {
    ASSERT_TRUE(three_numbers(kVersion)) << kVersion;
    const std::string dir = make_temp_dir();
    struct Case {
        std::vector<std::string> args;
        char letter;  // the switch's second character, which the error names
        std::string err;
    };
    const std::string named = "veltrin " + kVersion + "\n";
    // Only the whole word asks: near misses are plain unknown switches.
    for (const Case& c : {Case{{"--version", "pic.bmp"}, '-', named}, Case{{"--version"}, '-', named},
                          Case{{"-s", "--version", "pic.bmp"}, '-', named}, Case{{"--versions", "pic.bmp"}, '-', ""},
                          Case{{"-version", "pic.bmp"}, 'v', ""}, Case{{"-v", "pic.bmp"}, 'v', ""}}) {
        const RunResult r = run_veltrin({c.args, "", dir, {"LC_ALL=C"}});
        EXPECT_EQ(r.status, 5) << c.args[0];
        EXPECT_EQ(r.out, "*ERROR*\t :\n\tUnknown option '"s + c.letter + "'\n") << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST(Version, TheReleaseNotesStartWithTheProjectVersion) {
    std::ifstream news(VELTRIN_SOURCE_DIR "/NEWS.md");
    ASSERT_TRUE(news) << "no NEWS.md";
    std::string line;
    while (std::getline(news, line) && line.rfind("## ", 0) != 0) {
    }
    EXPECT_EQ(line.substr(0, 4 + kVersion.size()), "## " + kVersion + " ");
}

}  // namespace

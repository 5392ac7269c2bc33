// The release notes start with the project's version. (What --version
// prints is a case in tests/cli/driver.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

const std::string kVersion = VELTRIN_VERSION;

TEST(Version, TheReleaseNotesStartWithTheProjectVersion) {
    std::ifstream news(VELTRIN_SOURCE_DIR "/NEWS.md");
    ASSERT_TRUE(news) << "no NEWS.md";
    std::string line;
    while (std::getline(news, line) && line.rfind("## ", 0) != 0) {
    }
    EXPECT_EQ(line.substr(0, 4 + kVersion.size()), "## " + kVersion + " ");
}

}  // namespace

// The header reader hands back what went wrong and prints nothing itself.
#include <gtest/gtest.h>

#include "picture/picture_header.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace veltrin;
using enum HeaderStatus;

namespace {

// Reads four paths through read_picture_header() and checks that the outcome arrives in the
// returned Report, with standard error captured around the call and found empty. A picture of the
// wrong depth is a warning with no error, while a missing file or a directory is an error with no
// warning.
TEST(HeaderReport, ReasonsComeBackAndNothingIsPrinted) {
    const std::string dir = make_temp_dir();
    BmpSpec deep;
    deep.bit_count = 8;
    write_file(dir + "/pic.bmp", build_bmp(BmpSpec{}));
    write_file(dir + "/deep.bmp", build_bmp(deep));
    struct Case {
        std::string path;
        HeaderStatus status;
        std::string error;
        std::size_t warnings;
    };
    // A directory shares the status of a missing file but fails at the reading, so its message
    // says "cannot read".
    const Case cases[] = {
        {dir + "/pic.bmp", kConvertible, "", 0},
        {dir + "/deep.bmp", kNot16Colours, "", 1},
        {dir + "/missing.bmp", kCannotOpen,
         "cannot open '" + dir + "/missing.bmp': No such file or directory", 0},
        {dir, kCannotOpen, "cannot read '" + dir + "': Is a directory", 0},
    };
    for (const Case& c : cases) {
        // Capturing starts anew for each case, because GetCapturedStderr() ends it.
        testing::internal::CaptureStderr();
        const Report<PictureRead> report = read_picture_header(c.path);
        EXPECT_EQ(report.value.status, c.status) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.path;
        EXPECT_EQ(report.value.unreadable.message(), c.error) << c.path;
        EXPECT_EQ(report.value.unreadable.failed(), !c.error.empty()) << c.path;
        EXPECT_EQ(report.warnings.size(), c.warnings) << c.path;
        if (c.status == kCannotOpen) {
            EXPECT_EQ(report.value.info.biBitCount, 0) << "the records are zero";
        }
    }
}

}  // namespace

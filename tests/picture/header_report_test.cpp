// The header reader hands back what went wrong and prints nothing itself.
#include <gtest/gtest.h>

#include "picture/picture_header.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace veltrin;
using enum HeaderStatus;

namespace {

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
    const Case cases[] = {
        {dir + "/pic.bmp", kConvertible, "", 0},
        {dir + "/deep.bmp", kNot16Colours, "", 1},
        {dir + "/missing.bmp", kCannotOpen,
         "veltrin: cannot open '" + dir + "/missing.bmp': No such file or directory", 0},
        {dir, kCannotOpen, "veltrin: cannot read '" + dir + "': Is a directory", 0},
    };
    for (const Case& c : cases) {
        PictureReport report;
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_picture_header(c.path, report), c.status) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.path;
        EXPECT_EQ(report.outcome.message(), c.error) << c.path;
        EXPECT_EQ(report.failed(), !c.error.empty()) << c.path;
        EXPECT_EQ(report.warnings.size(), c.warnings) << c.path;
        if (c.status == kCannotOpen) {
            EXPECT_EQ(info_header.biBitCount, 0) << "the records are zero again";
        }
    }
}

}  // namespace

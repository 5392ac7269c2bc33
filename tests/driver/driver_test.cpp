// The information screen's fields as the driver prints them. (Runs of the
// binary, the command line, the verdicts and the run's end, are cases in tests/cli/driver.)
#include <gtest/gtest.h>

#include "driver/driver.h"

using namespace veltrin;

namespace {

// Calls information_screen directly with headers no normal picture has, to show that 32-bit values
// are printed unsigned and in full.
TEST(InformationScreen, PrintsWholeUnsignedValues) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    // The structure size is bfSize less bfOffBits. Here 0 - 118 wraps around to 4294967178, the
    // number expected below.
    file.bfSize = 0;
    file.bfOffBits = 118;
    info.biBitCount = 24;
    info.biCompression = 2;
    info.biWidth = 640;
    // A height of -200, stored unsigned, is 4294967296 - 200 = 4294967096 and is printed that way.
    info.biHeight = static_cast<uint32_t>(-200);
    info.biXPelsPerMeter = 0xFFFFFFFF;
    const std::string text = information_screen("../art/PIC.BMP", file, info, false);
    EXPECT_NE(text.find("\nFILE: ../art/PIC.BMP\n"), std::string::npos);
    EXPECT_NE(text.find("\nType de BMP: 24-Bit RGB\n"), std::string::npos);
    EXPECT_NE(text.find("\nCompression : 2\n"), std::string::npos);
    EXPECT_NE(text.find("\nStructure size: 4294967178\n"), std::string::npos);
    EXPECT_NE(text.find("\nHorizontal res. : 4294967295\n"), std::string::npos);
    EXPECT_NE(text.find("\nHeight : 4294967096\n"), std::string::npos);
    // Only the bit count changes, so the new type text can come from nothing else.
    info.biBitCount = 1;
    EXPECT_NE(information_screen("x", file, info, false).find("Black & White"), std::string::npos);
}

}  // namespace

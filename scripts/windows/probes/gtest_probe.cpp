// GoogleTest under wine: a passing test and a test table are found and run
// by CTest through the toolchain's wine wrapper, and a file written in
// binary mode keeps its bytes (the output's rule: single line feeds).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(WineHost, BinaryModeKeepsLineFeeds) {
    const char* path = "gtest-probe.bin";
    std::FILE* out = std::fopen(path, "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("a\nb\r\n\x1a" "c", out);
    std::fclose(out);
    std::FILE* in = std::fopen(path, "rb");
    ASSERT_NE(in, nullptr);
    char bytes[16] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, in);
    std::fclose(in);
    std::remove(path);
    EXPECT_EQ(std::string(bytes, got), std::string("a\nb\r\n\x1a" "c"));
}

class TextMode : public testing::TestWithParam<const char*> {};

// Text mode is what the port must never use: it makes "\n" "\r\n" on the way out.
TEST_P(TextMode, WritesCarriageReturns) {
    const char* path = "gtest-probe.txt";
    std::FILE* out = std::fopen(path, GetParam());
    ASSERT_NE(out, nullptr);
    std::fputs("a\n", out);
    std::fclose(out);
    std::FILE* in = std::fopen(path, "rb");
    char bytes[8] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, in);
    std::fclose(in);
    std::remove(path);
    EXPECT_EQ(std::string(bytes, got), "a\r\n");
}
INSTANTIATE_TEST_SUITE_P(Modes, TextMode, testing::Values("w", "wt"));

}  // namespace

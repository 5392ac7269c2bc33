// Terminal byte strings to PC key codes.
#include "console/escape_decoder.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

std::vector<uint8_t> decode(std::string_view bytes) {
    EscapeDecoder decoder;
    std::vector<uint8_t> out;
    for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), out);
    decoder.flush(out);
    return out;
}

TEST(EscapeDecoder, TranslatesTerminalKeys) {
    struct Case {
        std::string_view bytes;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"r", {'r'}},
        {"\r", {13}},
        {"\x7f", {8}},
        {"\x1b", {27}},
        {"\x1b[A", {0, 72}},
        {"\x1bOB", {0, 80}},
        {"\x1b[C", {0, 77}},
        {"\x1b[D", {0, 75}},
        {"\x1b[1;5C", {0, 116}},
        {"\x1b[1;5D", {0, 115}},
        {"\x1b[H", {0, 71}},
        {"\x1b[4~", {0, 79}},
        {"\x1b[5~", {0, 73}},
        {"\x1b[6~", {0, 81}},
        {"\x1b[2~", {0, 82}},
        {"\x1b[3~", {0, 83}},
        {"\x1bOP", {0, 59}},
        {"\x1b[21~", {0, 68}},
        {"\x1b[[A", {0, 59}},
        {"\x1bOM", {13}},
        {"\x1b\x1b", {27, 27}},
        {"\x1bx", {27, 'x'}},
        {"\x1b[", {27, '['}},
        {"\x1b[99~", {}},
        {"\x1b[1;5Cr", {0, 116, 'r'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.codes) << "bytes: " << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(EscapeDecoder, LoneEscapeWaitsForTheFlush) {
    EscapeDecoder decoder;
    std::vector<uint8_t> out;
    decoder.feed(27, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.pending());
    decoder.flush(out);
    EXPECT_EQ(out, std::vector<uint8_t>{27});
    EXPECT_FALSE(decoder.pending());
}

TEST(EscapeDecoder, OverlongSequenceStaysBounded) {
    std::string bytes = "\x1b[";
    bytes += std::string(10000, '1');
    bytes += "~q";
    EXPECT_EQ(decode(bytes), std::vector<uint8_t>{'q'});
}

}  // namespace

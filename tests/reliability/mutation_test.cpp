// Every byte of a 4-bit picture's 118-byte header flipped, and the header cut
// at every length: each run ends with a verdict or a conversion, and what it
// writes is whole blocks.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <time.h>
#include <vector>

#include "reliability/child_process.h"
#include "reliability/output_parse.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace {

// 14 bytes of file header, 40 of info header, 16 palette entries of 4.
constexpr std::size_t kHeader = 14 + 40 + 16 * 4;

// Grows the frame to its limits, exports, recolours, moves and exports again.
const std::string kKeys = " tg\r+MP\r\033";
constexpr std::size_t kExports = 2;

const std::string kClosing = "\tHappy Dev!";

struct Mutant {
    std::string what;
    std::vector<uint8_t> bytes;
    bool sprite;
};

// The picture every mutant starts from: 16 x 8 pixels, each palette entry
// and pixel different, so a flip anywhere changes something.
std::vector<uint8_t> original() {
    BmpSpec spec;
    spec.width = 16;
    spec.height = 8;
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<uint8_t>(i * 17);
        spec.palette[static_cast<std::size_t>(i)] = {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v ^ 0x5A)};
    }
    spec.pixel = [](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 16); };
    return build_bmp(spec);
}

std::vector<Mutant> mutants() {
    const std::vector<uint8_t> base = original();
    std::vector<Mutant> all;
    // Map mode for the flips, sprite mode for the cuts, so both tile orders
    // and both kinds of size limit meet broken headers.
    for (std::size_t at = 0; at < kHeader; ++at) {
        Mutant m{"byte " + std::to_string(at) + " flipped", base, false};
        m.bytes[at] ^= 0xFF;
        all.push_back(std::move(m));
    }
    for (std::size_t length = 0; length <= kHeader; ++length) {
        const auto end = base.begin() + static_cast<std::ptrdiff_t>(length);
        all.push_back({"cut at " + std::to_string(length), {base.begin(), end}, true});
    }
    return all;
}

TEST(HeaderMutations, EveryRunEndsNormallyWithWholeBlocks) {
    ASSERT_EQ(original().size(), kHeader + 8 * 8);  // 16 x 8 pixels at 4 bits
    const std::string dir = make_temp_dir();
    const std::string output = dir + "/M.s";
    int converted = 0, refused = 0;
    for (const Mutant& m : mutants()) {
        SCOPED_TRACE(m.what);
        std::filesystem::remove(output);
        write_file(dir + "/M.BMP", m.bytes);
        std::vector<std::string> args = {"-f"};
        if (m.sprite) args.push_back("-s");
        args.push_back("M.BMP");
        Child child({.args = args, .input = kKeys, .directory = dir});
        ASSERT_GT(child.pid(), 0);
        child.close_input();
        const int status = child.wait(20);
        ASSERT_NE(status, -1) << "still running after 20 s";
        if (status == 1) {
            // A verdict: nothing loaded, nothing created.
            ++refused;
            EXPECT_FALSE(std::filesystem::exists(output));
            continue;
        }
        ASSERT_EQ(status, 0) << child.err();
        ++converted;
        EXPECT_TRUE(child.out().ends_with(kClosing));
        const ParsedOutput parsed = parse_output(read_output(output), "M");
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_TRUE(parsed.empty_tile);
        EXPECT_EQ(parsed.blocks.size(), kExports);
    }
    // Both ways out were taken: the bit count, compression and size bytes
    // refuse, the rest convert.
    EXPECT_GT(converted, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace

// Pictures whose headers lie: each run ends normally with a verdict or a
// conversion, and what it writes is whole blocks. Time and memory figures
// for these are kept by scripts/hostile_headers.sh, not here.
#include <gtest/gtest.h>

#include <filesystem>

#include "reliability/output_parse.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

namespace {

std::string repeat(char key, int times) { return std::string(static_cast<std::size_t>(times), key); }

// A 4-bit header with the given fields over `extra` bytes of pixels.
std::vector<uint8_t> header(uint32_t width, uint32_t height, uint32_t off_bits, uint32_t clr_used, std::size_t extra) {
    BmpSpec spec;
    spec.width = 8;
    spec.height = 1;
    std::vector<uint8_t> bytes = build_bmp(spec);
    bytes.resize(118 + extra, 0x5A);
    poke32(bytes, 18, width);
    poke32(bytes, 22, height);
    poke32(bytes, 10, off_bits);
    poke32(bytes, 46, clr_used);
    return bytes;
}

struct HostileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string keys;
    int status;
    int blocks;  // blocks in the output, -1 when none may be created
};

TEST(HostileHeaders, EndNormallyWithWholeBlocks) {
    // A 12-byte core header: width, height, planes and bit count at 18..25,
    // then the palette's 3-byte entries where the 40-byte layout has the rest.
    std::vector<uint8_t> core(14 + 12 + 48, 0);
    core[0] = 'B';
    core[1] = 'M';
    poke32(core, 10, 14 + 12 + 48);
    poke32(core, 14, 12);
    poke16(core, 18, 16);
    poke16(core, 20, 16);
    poke16(core, 22, 1);
    poke16(core, 24, 4);

    std::vector<uint8_t> header_only = header(16, 16, 118, 16, 0);
    header_only.resize(54);
    const std::string far_corner = repeat('M', 8190) + repeat('P', 8190);
    const HostileCase cases[] = {
        // 65528 x 65528 claimed by 318 bytes: the frame made as big as the
        // claim, recoloured and dragged, then an 8 x 8 block at the far corner.
        {"huge claim", header(65528, 65528, 118, 16, 200), " +tg" + repeat('M', 40) + repeat('P', 40) + "rf" +
             far_corner + "\r\033", 0, 1},
        {"pixels far past the end", header(64, 64, 0xFFFFFFF0u, 16, 16), " tg\r\033", 0, 1},
        {"width 0x7FFFFFFF", header(0x7FFFFFFF, 8, 118, 16, 16), " \r\033", 1, -1},
        {"height -2147483648", header(16, 0x80000000u, 118, 16, 16), " \r\033", 1, -1},
        {"height -8, top-down", header(16, 0xFFFFFFF8u, 118, 16, 64), " tgPPMM\r\033", 0, 1},
        {"biClrUsed huge", header(16, 16, 118, 0xFFFFFFFFu, 128), " tg\r\033", 0, 1},
        {"width and height 0", header(0, 0, 118, 16, 0), " rftgMP\r\033", 0, 1},
        {"width 1 height 65528", header(1, 65528, 118, 16, 40), " tg\033", 0, 0},
        {"12-byte header", core, " \r\033", 1, -1},
        {"header only", header_only, " \r\033", 0, 1},
        {"empty file", {}, " \r\033", 1, -1},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_temp_dir();
        write_file(dir + "/H.BMP", c.bytes);
        RunResult r = run_veltrin({{"H.BMP"}, c.keys, dir, {}});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.blocks < 0) {
            EXPECT_FALSE(std::filesystem::exists(dir + "/H.s"));
            continue;
        }
        ParsedOutput p = parse_output(read_file(dir + "/H.s"), "H");
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.blocks.size(), static_cast<std::size_t>(c.blocks));
    }
}

}  // namespace

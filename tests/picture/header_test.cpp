// The header records and the verdict, from bytes built in memory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

#include "picture/picture_header.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace veltrin;
using enum HeaderStatus;

namespace {

// The two records decoded from `bytes`, over zeroed records.
struct Decoded {
    // The braces zero both records even where a Decoded is declared without an initialiser, as in
    // decode(), so a field that the bytes do not reach cannot hold leftover memory.
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
};
Decoded decode(const std::vector<uint8_t>& bytes) {
    Decoded d;
    decode_picture_header(bytes, d.file, d.info);
    return d;
}

// Only the info record is passed on, so nothing in the file record, such as the signature or
// bfSize, can sway the verdict.
HeaderStatus judge(const std::vector<uint8_t>& bytes) { return judge_picture_header(decode(bytes).info); }

std::vector<uint8_t> picture(uint16_t bits, uint32_t compression) {
    BmpSpec spec;
    spec.bit_count = bits;
    spec.compression = compression;
    return build_bmp(spec);
}

TEST(PictureHeader, VerdictByBitCountAndCompression) {
    struct Case {
        uint16_t bits;
        uint32_t compression;
        HeaderStatus status;
    };
    // Compression outranks depth: 8 bits with compression 1 is kCompressed, though 8 bits alone is
    // kNot16Colours. The value 0x80000000 has only its top bit set, so a reader that looked at the
    // low bytes alone would take it for uncompressed.
    const Case cases[] = {
        {4, 0, kConvertible},   {0, 0, kNot16Colours},  {1, 0, kNot16Colours}, {8, 0, kNot16Colours},
        {16, 0, kNot16Colours}, {24, 0, kNot16Colours}, {32, 0, kNot16Colours},
        {4, 2, kCompressed},    {8, 1, kCompressed},    {4, 0x80000000u, kCompressed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judge(picture(c.bits, c.compression)), c.status) << c.bits << " bits, compression " << c.compression;
    }
}

// A wrong signature, header size and plane count leave a good picture convertible. Width and
// height do still count, as the junk bytes show: they are refused until both sides are poked down
// to 64.
TEST(PictureHeader, OnlyBitCountAndCompressionAreJudged) {
    auto bytes = picture(4, 0);
    bytes[0] = 'X';
    bytes[1] = 'Y';            // not "BM"
    poke32(bytes, 14, 12);     // a 12-byte header size
    poke16(bytes, 26, 7);      // planes
    EXPECT_EQ(judge(bytes), kConvertible);
    // Any 54 bytes with 4 and 0 at offsets 28 to 33 pass.
    std::vector<uint8_t> junk(54, 0xEE);
    poke16(junk, 28, 4);
    poke32(junk, 30, 0);
    EXPECT_EQ(judge(junk), kTooBig);  // the junk width 0xEEEEEEEE is too big
    poke32(junk, 18, 64);
    poke32(junk, 22, 64);
    EXPECT_EQ(judge(junk), kConvertible);
}

// Decodes ever longer beginnings of one file. Five bytes hold 11 22 33 of bfSize, which reads as
// 0x332211. Length 29 is the first to pass: the low byte of biBitCount is there and gives 4, while
// its high byte and the compression, both cut off, count as zero.
TEST(PictureHeader, ShortFilesFillFromTheLowByteUp) {
    auto full = picture(4, 0);
    poke32(full, 2, 0x44332211);  // bfSize at 2 to 5
    poke32(full, 18, 0x0201);     // biWidth at 18 to 21
    struct Case {
        std::size_t length;
        uint16_t type;
        uint32_t size, width;
        uint16_t bit_count;  // biBitCount at 28 and 29
        HeaderStatus status;
    };
    // Cut before, inside and after each of the fields.
    const Case cases[] = {
        {0, 0, 0, 0, 0, kNot16Colours},                    {1, 0x42, 0, 0, 0, kNot16Colours},
        {2, 0x4D42, 0, 0, 0, kNot16Colours},               {3, 0x4D42, 0x11, 0, 0, kNot16Colours},
        {5, 0x4D42, 0x332211, 0, 0, kNot16Colours},        {6, 0x4D42, 0x44332211, 0, 0, kNot16Colours},
        {19, 0x4D42, 0x44332211, 0x01, 0, kNot16Colours},  {28, 0x4D42, 0x44332211, 0x0201, 0, kNot16Colours},
        {29, 0x4D42, 0x44332211, 0x0201, 4, kConvertible}, {30, 0x4D42, 0x44332211, 0x0201, 4, kConvertible},
        {33, 0x4D42, 0x44332211, 0x0201, 4, kConvertible}, {53, 0x4D42, 0x44332211, 0x0201, 4, kConvertible},
    };
    for (const Case& c : cases) {
        // The braces build a new vector from the first c.length bytes, an empty one for length 0,
        // and leave `full` whole for the next case.
        const Decoded d = decode({full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.length)});
        EXPECT_EQ(d.file.bfType, c.type) << c.length;
        EXPECT_EQ(d.file.bfSize, c.size) << c.length;
        EXPECT_EQ(d.info.biWidth, c.width) << c.length;
        EXPECT_EQ(d.info.biBitCount, c.bit_count) << c.length;
        EXPECT_EQ(judge_picture_header(d.info), c.status) << c.length;
    }
}

TEST(PictureHeader, FieldsAreLittleEndianAndWhole) {
    BmpSpec spec;
    spec.width = 640;
    spec.height = -480;
    auto bytes = build_bmp(spec);
    poke32(bytes, 2, 153718);
    poke32(bytes, 10, 118);
    poke32(bytes, 46, 0xDEADBEEF);
    // The names bind by position, so they depend on Decoded declaring `file` before `info`.
    const auto [file, info] = decode(bytes);
    // 153718 - 118 = 153600, the bytes of 640 x 480 pixels at two pixels a byte.
    EXPECT_EQ(file.bfSize - file.bfOffBits, 153600u);
    EXPECT_EQ(info.biWidth, 640u);
    // The height is kept as raw unsigned bits: -480 is 4294967296 - 480 = 4294966816. The two
    // helpers below recover the magnitude and the direction from it.
    EXPECT_EQ(info.biHeight, 4294966816u);
    EXPECT_EQ(picture_height_magnitude(info), 480u);
    EXPECT_TRUE(picture_is_top_down(info));
    EXPECT_EQ(info.biClrUsed, 0xDEADBEEFu);
    EXPECT_EQ(info.biSize, 40u);
}

TEST(PictureHeader, SidesAbove65528AreTooBig) {
    struct Case {
        uint32_t width, height;
        HeaderStatus status;
    };
    // The limit itself passes and one more fails, on either side. A height is measured by its
    // magnitude, so 0u - 65528u, which is -65528, passes. A width has no sign: 0xFFFFFFFF is a
    // vast width and not -1. The height 0x80000000 has no positive counterpart in 32 signed bits
    // and must still come out as too big. Zero sides are allowed.
    const Case cases[] = {
        {65528, 65528, kConvertible},       {65529, 8, kTooBig},          {8, 65529, kTooBig},
        {0x7FFFFFFF, 8, kTooBig},       {0xFFFFFFFF, 8, kTooBig},     {8, 0u - 65528u, kConvertible},
        {8, 0u - 65529u, kTooBig},      {8, 0x80000000u, kTooBig},    {0, 0, kConvertible},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = picture(4, 0);
        poke32(bytes, 18, c.width);
        poke32(bytes, 22, c.height);
        EXPECT_EQ(judge(bytes), c.status) << c.width << " x " << c.height;
    }
    // A compressed or 8-bit picture keeps its own verdict, whatever its size.
    auto bytes = picture(8, 0);
    poke32(bytes, 18, 100000);
    // The width 100000 is over the limit, so this holds only while the depth is judged before the
    // size.
    EXPECT_EQ(judge(bytes), kNot16Colours);
}

// What comes back for a file that cannot be opened or read is in
// header_report_test.cpp.
TEST(PictureHeader, ReadsTheFileIntoTheRunsRecords) {
    const std::string dir = make_temp_dir();
    BmpSpec spec;
    spec.width = 100;
    spec.height = -3;
    write_file(dir + "/pic.bmp", build_bmp(spec));
    const PictureRead read = read_picture_header(dir + "/pic.bmp").value;
    EXPECT_EQ(read.status, kConvertible);
    EXPECT_EQ(read.file.bfType, 0x4D42);
    EXPECT_EQ(read.info.biWidth, 100u);
    EXPECT_EQ(read.info.biHeight, 0u - 3u);
    EXPECT_EQ(read.info.biBitCount, 4);
    // A short file: what it does not hold reads as zero.
    write_file(dir + "/small.bmp", std::vector<uint8_t>{'B', 'M', 7});
    const PictureRead small = read_picture_header(dir + "/small.bmp").value;
    EXPECT_EQ(small.status, kNot16Colours);
    EXPECT_EQ(small.file.bfSize, 7u);
    EXPECT_EQ(small.info.biWidth, 0u);
    EXPECT_EQ(small.info.biHeight, 0u);
}

// The loader gets the very bytes the verdict came from: the whole file of a
// convertible picture, nothing of a refused one, and from a pipe, which can
// be read only once, the same as from the file.
TEST(PictureHeader, AConvertiblePictureIsReadWholeInTheSameReading) {
    const std::string dir = make_temp_dir();
    const std::vector<uint8_t> bytes = build_bmp(BmpSpec{});
    write_file(dir + "/pic.bmp", bytes);
    const PictureRead read = read_picture_header(dir + "/pic.bmp").value;
    ASSERT_EQ(read.status, kConvertible);
    EXPECT_EQ(std::vector<uint8_t>(read.bytes.bytes().begin(), read.bytes.bytes().end()), bytes);

    ASSERT_EQ(mkfifo((dir + "/pipe.bmp").c_str(), 0600), 0);
    // Opening a pipe for writing waits for a reader, and the reader waits for data, so the two
    // ends need separate threads.
    std::thread writer([&] { write_file(dir + "/pipe.bmp", bytes); });
    const PictureRead piped = read_picture_header(dir + "/pipe.bmp").value;
    // The join must come before the next ASSERT_EQ, which returns from the test when it fails:
    // destroying a thread that is still joinable ends the whole program.
    writer.join();
    ASSERT_EQ(piped.status, kConvertible);
    EXPECT_EQ(std::vector<uint8_t>(piped.bytes.bytes().begin(), piped.bytes.bytes().end()), bytes);
    EXPECT_TRUE(piped.bytes.outcome.ok());

    write_file(dir + "/deep.bmp", picture(8, 0));
    const PictureRead deep = read_picture_header(dir + "/deep.bmp").value;
    EXPECT_EQ(deep.status, kNot16Colours);
    EXPECT_EQ(deep.bytes.size, 0u);
}

// What a refusal says the file is, for the kinds the BMP Suite holds.
TEST(PictureHeader, RefusalsNameTheKindOfBmp) {
    struct Case {
        uint32_t header_size;
        uint16_t bits;
        uint32_t compression;
        const char* kind;
    };
    // The header size decides what a compression number means: 4 is JPEG under 40 or 124 but RLE24
    // under 64, and 3 is colour masks under 40 but Huffman 1D under 64. Method 1 reads the same
    // under 64 with no mention of OS/2, and a number without a name, such as 7, is quoted as it
    // is.
    const Case cases[] = {
        {40, 1, 0, "a BMP of 1 bit per pixel;"},
        {40, 8, 0, "a BMP of 8 bits per pixel;"},
        {40, 16, 3, "a BMP of 16 bits per pixel with colour masks;"},
        {40, 24, 4, "a BMP that holds a JPEG picture;"},
        {40, 24, 5, "a BMP that holds a PNG picture;"},
        {124, 24, 4, "a BMP that holds a JPEG picture;"},
        {64, 1, 3, "an OS/2 BMP compressed with Huffman 1D;"},
        {64, 24, 4, "an OS/2 BMP compressed with RLE24;"},
        {64, 8, 1, "RLE-compressed;"},
        {40, 4, 7, "compressed (method 7);"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = picture(c.bits, c.compression);
        // The header size is poked in after building, so the rest of the bytes stay as build_bmp()
        // laid them out.
        poke32(bytes, 14, c.header_size);
        const Decoded d = decode(bytes);
        const std::string line = explain_picture("p.bmp", bytes, d.info, judge_picture_header(d.info));
        // Only the text up to and including the first semicolon is compared. If there is none,
        // npos + 1 wraps to 0, the piece is empty and the check fails.
        EXPECT_EQ(line.substr(0, line.find(';') + 1), std::string("'p.bmp' is ") + c.kind)
            << c.header_size << " " << c.bits << " " << c.compression;
    }
}

}  // namespace

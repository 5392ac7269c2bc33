// The command line, the information screen, the verdicts and the run's end,
// through the binary with piped keys.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <langinfo.h>

#include "driver/driver.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace veltrin;

namespace {

using namespace std::string_literals;

// Expected on standard output with status 3 when the options leave no file name. The text starts
// with a newline and a bell, and both are compared.
const std::string kUsage =
    "\n\aUsage: Veltrin [-f] [-s] <filename.BMP>\n"
    "\t-f  create a first empty tile.\n"
    "\t-s  create tiles for Sprite use.\n\n";

// A newline and 51 double-line characters. In UTF-8 each takes three bytes, 154 in all with the
// newline; otherwise each is the single byte 0xCD, the same line in the old PC character set,
// which makes 52.
std::string separator(bool utf8) {
    std::string line = "\n";
    for (int i = 0; i < 51; ++i) line += utf8 ? "\u2550" : "\xCD";
    return line;
}

// The information screen of the 16 x 8 test picture, as typed under `name`.
std::string info_screen(const std::string& name, bool utf8, const std::string& type = "16 Colors", int bits = 4) {
    // Only the name, the type and the bit count vary. The other values are those of the default
    // BmpSpec, so this text fits pic.bmp and deep.bmp but not a picture with another width or
    // compression.
    return "\nFILE: " + name + separator(utf8) + "\nType de BMP: " + type +
           "\nCompression : None\nStructure size: 64\nHorizontal res. : 2835\nVertical res. : 2835"
           "\nWidth : 16\nHeight : 8\nBits per pixel: " +
           std::to_string(bits) + separator(utf8);
}

// Each test gets a new directory with two pictures: pic.bmp, which converts, and deep.bmp, which
// differs only in its bit count of 8 and is refused.
class DriverRun : public testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        write_file(dir + "/pic.bmp", build_bmp(BmpSpec{}));
        BmpSpec eight;
        eight.bit_count = 8;
        write_file(dir + "/deep.bmp", build_bmp(eight));
    }
    // Runs the program inside the test's directory, so that bare names find the pictures and the
    // output lands there. LC_ALL overrides the other locale variables, so the separator does not
    // depend on the machine's settings.
    RunResult run(std::vector<std::string> args, std::string input = "", std::string lang = "C") {
        return run_veltrin({std::move(args), std::move(input), dir, {"LC_ALL=" + lang}});
    }
    std::string dir;
};

const std::string kClosing = "All done...\nYou must have <bmp_name>.S containing Tile and Pal.\n\tHappy Dev!";

// Compares the whole standard output, so a stray or missing newline fails too.
TEST_F(DriverRun, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // whole standard output
    };
    const std::string converted_map = info_screen("pic.bmp", false) + "\n\tProceeding to Convert in Map Mode\n\tPress any Key...\n" + kClosing;
    const std::string converted_sprite = info_screen("pic.bmp", false) + "\n\tProceeding to Convert in Sprite Mode\n\tPress any Key...\n" + kClosing;
    // Options count only before the first file name: "pic.bmp -s" converts in map mode. Only the
    // first letter after the dash matters, so "-sf" is sprite mode and "-fs" is not. An unknown
    // letter ends the run with 5 before the picture is opened, as the missing one shows. A lone
    // "-" reports a zero byte, and its text needs the `s` suffix, or the string would stop there.
    const Case cases[] = {
        {{}, 3, kUsage},
        {{"-s"}, 3, kUsage},
        {{"-f", "-s"}, 3, kUsage},
        {{"-S", "pic.bmp"}, 5, "*ERROR*\t :\n\tUnknown option 'S'\n"},
        {{"-s", "-F", "pic.bmp"}, 5, "*ERROR*\t :\n\tUnknown option 'F'\n"},
        {{"-", "pic.bmp"}, 5, "*ERROR*\t :\n\tUnknown option '\0'\n"s},
        {{"-x", "missing.bmp"}, 5, "*ERROR*\t :\n\tUnknown option 'x'\n"},
        {{"pic.bmp"}, 0, converted_map},
        {{"pic.bmp", "-s"}, 0, converted_map},
        {{"-s", "pic.bmp"}, 0, converted_sprite},
        {{"-sprite", "pic.bmp"}, 0, converted_sprite},
        {{"-sf", "pic.bmp"}, 0, converted_sprite},
        {{"-fs", "pic.bmp"}, 0, converted_map},
        {{"-f", "-s", "pic.bmp", "extra"}, 0, converted_sprite},
        {{"deep.bmp"}, 1, info_screen("deep.bmp", false, "256 Colors", 8) + "\n\tBMP must be in 16 colors."},
    };
    for (const Case& c : cases) {
        // The same two keys, space and Esc, are piped into every run, also into those that end
        // before asking for one.
        RunResult r = run(c.args, " \033");
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        // What these runs tell on standard error is checked in notices_test.cpp.
    }
}

// The first UTF-8 locale this machine has, or an empty string.
std::string utf8_locale() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8", "en_GB.UTF-8", "de_DE.UTF-8"}) {
        // newlocale gives null for a locale that is not installed, and the next name is then
        // tried.
        if (locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr)) {
            // Copied into a string before freelocale, because the pointer nl_langinfo_l returns
            // may not outlive the locale.
            const std::string codeset = nl_langinfo_l(CODESET, locale);
            freelocale(locale);
            if (codeset == "UTF-8") return name;
        }
    }
    // An empty name makes the caller skip its test instead of failing on a machine without such a
    // locale.
    return "";
}

// The same picture under two locales must differ in the separators alone. deep.bmp suits this
// because it is refused right after the information screen, so no keys have to be piped in.
TEST_F(DriverRun, SeparatorFollowsTheLocale) {
    const std::string utf8_name = utf8_locale();
    if (utf8_name.empty()) GTEST_SKIP() << "no UTF-8 locale installed (C.UTF-8 or en_US.UTF-8; Debian: locales)";
    RunResult utf8 = run({"deep.bmp"}, "", utf8_name);
    RunResult legacy = run({"deep.bmp"}, "", "C");
    EXPECT_EQ(utf8.out, info_screen("deep.bmp", true, "256 Colors", 8) + "\n\tBMP must be in 16 colors.");
    EXPECT_EQ(legacy.out, info_screen("deep.bmp", false, "256 Colors", 8) + "\n\tBMP must be in 16 colors.");
}

// The screen is shown even though nothing could be read, with every number 0. A bit count of 0 is
// typed as "24-Bit RGB", the same words as for 24. The reason goes to standard error, apart from
// the screen.
TEST_F(DriverRun, MissingPictureShowsZeroRecordsAndAborts) {
    RunResult r = run({"-s", "nothere.BMP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "veltrin: cannot open 'nothere.BMP': No such file or directory\n");
    const std::string zero = "\nFILE: nothere.BMP" + separator(false) +
                             "\nType de BMP: 24-Bit RGB\nCompression : None\nStructure size: 0"
                             "\nHorizontal res. : 0\nVertical res. : 0\nWidth : 0\nHeight : 0\nBits per pixel: 0" +
                             separator(false) + "\n\t* OOOPS *\n\t* ABORT *";
    EXPECT_EQ(r.out, zero);
    EXPECT_FALSE(std::filesystem::exists(dir + "/nothere.s"));
}

TEST_F(DriverRun, RefusedPictureCreatesNoOutput) {
    RunResult r = run({"deep.bmp"}, " \033");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/deep.s"));
}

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

// Each verdict as a run prints it after the information screen, with the
// exit status that goes with it.
using Verdicts = DriverRun;
TEST_F(Verdicts, OneMessagePerStatus) {
    BmpSpec compressed;
    compressed.compression = 2;
    write_file(dir + "/packed.bmp", build_bmp(compressed));
    std::vector<uint8_t> wide = build_bmp(BmpSpec{});
    // Offset 18 is the width field: 14 bytes of file header, then the 4-byte size of the info
    // header. The pixel data stays that of the small picture, so the verdict rests on the header
    // alone.
    poke32(wide, 18, 65529);  // one pixel wider than 16-bit tile positions allow
    write_file(dir + "/wide.bmp", wide);
    struct Case {
        const char* picture;
        int status;
        std::string after;  // standard output after the information screen
    };
    const Case cases[] = {
        {"pic.bmp", 0, "\n\tProceeding to Convert in Map Mode\n\tPress any Key...\n" + kClosing},
        {"wide.bmp", 1, "\n\tBMP too big..."},
        {"deep.bmp", 1, "\n\tBMP must be in 16 colors."},
        {"packed.bmp", 1, "\n\tBMP Compressed."},
        {"missing.bmp", 1, "\n\t* OOOPS *\n\t* ABORT *"},
    };
    const std::string line = separator(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const RunResult r = run({c.picture}, " \033");
        EXPECT_EQ(r.status, c.status) << r.err;
        // The screen holds two separators and ends with the second, so the search runs from the
        // back. What follows is the verdict, whatever width or compression the screen showed.
        const std::size_t end = r.out.rfind(line);
        // Fatal, since the position is used in the sum below and npos would wrap around to a small
        // offset.
        ASSERT_NE(end, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(end + line.size()), c.after);
    }
}

}  // namespace

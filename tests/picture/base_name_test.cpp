// Labels from file names: what an assembler takes, the notice when they differ,
// and the output file that keeps the picture's own name.
#include <gtest/gtest.h>

#include <cctype>

#include "picture/base_name.h"

using namespace veltrin;

namespace {

TEST(Labels, EveryByteAnAssemblerRejectsBecomesAnUnderscore) {
    struct Case {
        const char* argument;
        const char* label;
        const char* output_file;
        const char* notice;  // empty: the labels are the file's base name
    };
    const Case cases[] = {
        {"LOGO.BMP", "LOGO", "LOGO.s", ""},
        {"art/hero_1.bmp", "hero_1", "art/hero_1.s", ""},
        {"..x.bmp", "..x", "..x.s", ""},
        {"1up.bmp", "1up", "1up.s", ""},
        {"caf\xC3\xA9.bmp", "caf\xC3\xA9", "caf\xC3\xA9.s", ""},  // UTF-8 bytes stay
        {"player-walk.bmp", "player_walk", "player-walk.s",
         "labels use 'player_walk' ('-' cannot stand in an assembler label)"},
        {"my sprite.bmp", "my_sprite", "my sprite.s",
         "labels use 'my_sprite' (' ' cannot stand in an assembler label)"},
        {"dir/a$b-c d-e.bmp", "a_b_c_d_e", "dir/a$b-c d-e.s",
         "labels use 'a_b_c_d_e' ('$', '-' and ' ' cannot stand in an assembler label)"},
        {"tab\there.bmp", "tab_here", "tab\there.s",
         "labels use 'tab_here' ('\\x09' cannot stand in an assembler label)"},
        {"x@y:z.bmp", "x_y_z", "x@y:z.s", "labels use 'x_y_z' ('@' and ':' cannot stand in an assembler label)"},
    };
    for (const Case& c : cases) {
        const BaseName base = derive_base_name(c.argument);
        EXPECT_EQ(base.name, c.label) << c.argument;
        EXPECT_EQ(base.output_file(), c.output_file) << c.argument;
        EXPECT_EQ(label_notice(base), c.notice) << c.argument;
    }
}

#ifdef _WIN32
// A Windows path's folder is cut off by '\\' and by a drive's colon as by '/'.
TEST(Labels, WindowsFoldersAreNoPartOfTheLabels) {
    const struct {
        const char* argument;
        const char* output_file;
    } cases[] = {{"art\\logo.bmp", "art\\logo.s"}, {"C:logo.bmp", "C:logo.s"}, {"C:\\x y\\art/logo.BMP", "C:\\x y\\art/logo.s"}};
    for (const auto& c : cases) {
        const BaseName base = derive_base_name(c.argument);
        EXPECT_EQ(base.name, "logo") << c.argument;
        EXPECT_EQ(base.output_file(), c.output_file) << c.argument;
        EXPECT_EQ(label_notice(base), "") << c.argument;
    }
}
#endif

TEST(Labels, OnlyTheBytesBelow0x80OutsideTheNameCharactersChange) {
    for (int c = 1; c < 256; ++c) {
        const std::string one(1, static_cast<char>(c));
        const bool kept = c >= 0x80 || std::isalnum(c) || c == '_' || c == '.';
        EXPECT_EQ(assembler_label(one), kept ? one : "_") << "byte " << c;
    }
}

// The note names the pictures whose labels these can be and a name that
// cannot; the labels it quotes are real (tests/output checks every pair).
TEST(Labels, ANoteSaysWhichOtherPicturesLabelsTheseCanBe) {
    const struct {
        const char* argument;
        const char* note;
    } cases[] = {
        {"art/hero.bmp", ""},
        {"level1-2.bmp",
         "labels of 'level1_2' end in a digit, so in one program they can be those of a picture named 'level1_', or "
         "'level1_2' followed by more digits: '_level1_20' is block 0 here and block 20 of 'level1_'; a name that ends "
         "in a letter or '_' ('level1_2_') rules that out"},
        {"pal_hero.bmp",
         "labels of 'pal_hero' begin with 'pal_', so in one program they can be those of a picture whose name is "
         "'hero' followed by the end of one of these labels, such as 'hero0_HSize': '_pal_hero0_HSize' is the width "
         "of block 0 here and is the palette of 'hero0_HSize'; a name that does not begin with 'pal_' rules that out"},
    };
    for (const auto& c : cases) EXPECT_EQ(label_clash_note(derive_base_name(c.argument)), c.note) << c.argument;
}

}  // namespace

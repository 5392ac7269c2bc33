// An output read back from its bytes in either flavour, and its companions:
// what NAME.h records for a later run, a mend after a kill, and labels that
// never meet another picture's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "output/companions.h"
#include "output/existing_output.h"
#include "support/expected_source.h"
#include "picture/base_name.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace veltrin;

namespace {

// A picture whose every tile differs from the others.
TestPicture scattered(int width, int height) {
    TestPicture picture;
    picture.width = width;
    picture.height = height;
    // Each component stays inside a byte: the last entry, i = 15, gives 240, 15 and 75.
    for (unsigned i = 0; i < 16; ++i) {
        picture.palette[i] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 5)};
    }
    // The x * y term makes the step between neighbours depend on the row: going right adds 7 along
    // row 0 but 8 along row 1. The % 16 keeps the value an index into the palette, so pixel (1, 1)
    // is 7 + 13 + 1 = 21, which gives 5.
    picture.pixel = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 16); };
    return picture;
}

// One run of the program in brief: the frames are exported in order, then the last `undone`
// exports are taken back.
struct Session {
    const char* what;
    OutputSwitches switches;
    AsmSyntax syntax;
    std::vector<PixelRect> frames;
    int undone = 0;  // exports taken back at the end
};

// Between them the rows cover both flavours, map and sprite order, and outputs with and without
// the empty tile. Tests below pick out row 1 by its index and use its blocks 1 and 2, so that row
// must stay second, stay GNU and keep three frames. The last row takes back the only block it
// exports, which tries the readers on an output with no blocks left.
const Session kSessions[] = {
    {"map", {false, false}, AsmSyntax::kMotorola, {{0, 0, 48, 16}, {8, 8, 8, 8}}},
    {"map -f, gnu", {false, true}, AsmSyntax::kGnu, {{0, 0, 48, 16}, {8, 8, 8, 8}, {16, 0, 24, 24}}},
    {"sprite -f, gnu, 5x5", {true, true}, AsmSyntax::kGnu, {{0, 0, 40, 40}, {8, 0, 24, 8}}},
    {"sprite, the last undone", {true, false}, AsmSyntax::kMotorola, {{0, 0, 32, 32}, {0, 8, 40, 16}}, 1},
    {"-f, its only block undone", {false, true}, AsmSyntax::kGnu, {{0, 0, 8, 8}}, 1},
};

// The undos come after all the exports, so they remove frames from the end of the list. The result
// carries the text, the palette text and the model kept alongside them, which lets a test compare
// what a reader finds with what was written.
ExpectedSource run_session(const Session& session, const std::string& label = "P") {
    ExpectedSource builder(scattered(44, 44), label, label + ".bmp", session.switches, session.syntax);
    for (const PixelRect& frame : session.frames) builder.export_block(frame);
    for (int i = 0; i < session.undone; ++i) builder.undo();
    return builder;
}

// Reads each session's text back and compares the result with the builder's own model, after
// removing from that model what the text alone cannot give.
TEST(OutputReading, BothFlavoursReadBackAsTheyWereWritten) {
    for (const Session& session : kSessions) {
        SCOPED_TRACE(session.what);
        const ExpectedSource built = run_session(session);
        // The reader has to be told the tile order, so it is worked out here from the same switch
        // the session ran with.
        const TileOrder order = session.switches.sprite_mode ? TileOrder::kSprite : TileOrder::kMap;
        OutputModel read;
        {
            // A failed ASSERT returns from the test, so the value is moved out only after a
            // successful read.
            auto got = parse_output_blocks(built.text(), built.palette_text(), "P", order);
            ASSERT_TRUE(got.ok()) << got.outcome().message();
            read = std::move(got.value());
        }
        // All the bytes tell, as the model kept in step with the writes has it.
        OutputModel expected = built.model();
        // The names of the picture and the output, and each block's place in the picture, are not
        // found in the bytes. They are blanked here so that whole models can be compared with ==.
        expected.picture.clear();
        expected.output_name.clear();
        // The reader knows of the empty-tile switch only through the tile itself, so the expected
        // switch follows from whether the tile is there, not from what the session asked for.
        expected.switches.empty_first_tile = expected.empty_tile.has_value();
        for (BlockRecord& block : expected.blocks) block.place.reset();
        EXPECT_EQ(read, expected);

        // Already implied by the comparison above, but a failure here names the part that differs.
        EXPECT_EQ(read.blocks.size(), built.model().blocks.size());
        EXPECT_EQ(read.empty_tile.has_value(), built.model().empty_tile.has_value());
    }
}

// Splices pieces of two outputs that have the same label, frames and switches and differ only in
// flavour. Whatever the reader refuses is then due to the splice, or in the other cases to the cut
// or the changed directive.
TEST(OutputReading, RefusesAFileThatMixesTheFlavours) {
    ExpectedSource gnu = run_session(kSessions[1]);
    ExpectedSource motorola(scattered(44, 44), "P", "P.bmp", {false, true}, AsmSyntax::kMotorola);
    for (const PixelRect& frame : kSessions[1].frames) motorola.export_block(frame);
    const std::string& g = gnu.text();
    const std::string& m = motorola.text();
    // Offsets are taken from each output's own model, since the same block need not start at the
    // same byte in both flavours. The palette's size is also the offset of what follows it, here
    // the empty tile.
    const std::size_t g_palette = gnu.model().palette_bytes, m_palette = motorola.model().palette_bytes;
    const std::size_t g_block1 = gnu.model().blocks[1].start, m_block1 = motorola.model().blocks[1].start;
    // The refusal names the byte where the unreadable block should start and that block's number.
    // For the file cut three bytes short, this is the start of block 2, not the place of the cut.
    auto at_block = [](std::size_t byte, int block) {
        return "byte " + std::to_string(byte) + " is not the start of block " + std::to_string(block) + " under 'P'";
    };
    // Works on a copy, so `g` still holds the bytes the assertion below checks. The seven
    // characters replaced are the newline, the tab and ".weak". The new text is one longer, but it
    // begins at the same offset, so the expected byte is still the palette's end.
    std::string global_empty_tile = g;
    global_empty_tile.replace(g_palette, 7, "\n\t.globl");
    ASSERT_EQ(g.substr(g_palette, 7), "\n\t.weak");
    const struct {
        const char* what;
        std::string text;
        std::string reason;
    } cases[] = {
        {"a GNU palette, then the other flavour's blocks", g.substr(0, g_palette) + m.substr(m_palette), at_block(g_palette, 0)},
        {"a $ palette, then GNU blocks", m.substr(0, m_palette) + g.substr(g_palette), at_block(m_palette, 0)},
        {"a GNU file whose second block has $ numbers", g.substr(0, g_block1) + m.substr(m_block1, m.size() - m_block1),
         at_block(g_block1, 1)},
        {"a GNU file cut inside a tile", g.substr(0, g.size() - 3), at_block(gnu.model().blocks[2].start, 2)},
        {"a GNU file with the empty tile global", global_empty_tile, at_block(g_palette, 0)},
    };
    // The exact message is compared, so a file refused for another reason, or at another byte,
    // also fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputModel model;
        const Expected<OutputModel> read = parse_output_blocks(c.text, gnu.palette_text(), "P", TileOrder::kMap);
        ASSERT_TRUE(read.failed());
        EXPECT_EQ(read.outcome().message(), c.reason);
    }
}

// The label "b0x1" has "0x1" inside it, so a reader that told numbers by "0x" alone would stumble
// on the label itself. Both blocks must be found.
TEST(OutputReading, ALabelHoldingZeroXIsStillReadInTheGnuFlavour) {
    // GNU as's numbers start "0x", and so can a part of a name.
    ExpectedSource built(scattered(16, 16), "b0x1", "b0x1.bmp", {false, false}, AsmSyntax::kGnu);
    built.export_block({0, 0, 16, 8});
    built.export_block({8, 8, 8, 8});
    OutputModel read;
    {
        auto got = parse_output_blocks(built.text(), built.palette_text(), "b0x1", TileOrder::kMap);
        ASSERT_TRUE(got.ok()) << got.outcome().message();
        read = std::move(got.value());
    }
    EXPECT_EQ(read.blocks.size(), 2u);
}

TEST(OutputReading, BlockHeadersAreCountedInBothFlavours) {
    const std::string dir = make_temp_dir();
    for (AsmSyntax syntax : {AsmSyntax::kMotorola, AsmSyntax::kGnu}) {
        ExpectedSource built(scattered(16, 16), "P", "P.bmp", {false, true}, syntax);
        // The same frame is exported three times, and each copy counts. The empty tile is switched
        // on as well and must not raise the count to four.
        for (int i = 0; i < 3; ++i) built.export_block({0, 0, 8, 8});
        // The two iterators come from separate calls of text(), so this line depends on text()
        // returning a reference to one string.
        write_file(dir + "/P.s", {built.text().begin(), built.text().end()});
        EXPECT_EQ(count_block_headers(dir + "/P.s"), 3u) << (syntax == AsmSyntax::kGnu ? "gnu" : "motorola");
    }
}

// ---- the companions ----------------------------------------------------

TEST(Companions, HeaderGivesBackWhatTheOutputDoesNotHold) {
    // A picture name that would end a C comment or a line, were it written as it is.
    const std::string picture = "art/*/x\\y\n\x01z*/.bmp";
    // Writes the header from a model, reads it back and compares field by field, with a hostile
    // picture name and one missing place in the model.
    for (const Session& session : kSessions) {
        SCOPED_TRACE(session.what);
        ExpectedSource built = run_session(session);
        OutputModel model = built.model();
        // Replaces the plain name the session was built with, so both companion texts below have
        // to escape it.
        model.picture = picture;
        if (!model.blocks.empty()) model.blocks.front().place.reset();  // a place lost in an earlier mend
        const std::string header = companion_header_text(model);
        const std::string include = companion_include_text(model);
        for (const std::string_view text : {std::string_view(header), std::string_view(include)}) {
            // No line of either file leaves the comment or breaks the line.
            EXPECT_EQ(text.find("z*/"), std::string::npos);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\x01'), 0);
        }
        CompanionRecord record;
        {
            auto got = read_companion_header(header, "P");
            ASSERT_TRUE(got.ok()) << got.outcome().message();
            record = std::move(got.value());
        }
        // The name must come back byte for byte, so whatever escaping the header uses has to be
        // reversible.
        EXPECT_EQ(record.picture, picture);
        EXPECT_EQ(record.switches, model.switches);
        EXPECT_EQ(record.syntax, model.syntax);
        EXPECT_EQ(record.bytes, model.bytes());
        // An ASSERT, because the loop below indexes the record's blocks by the model's count.
        ASSERT_EQ(record.blocks.size(), model.blocks.size());
        // Places are compared too, so the one removed above must come back as missing and the
        // others unchanged.
        for (std::size_t i = 0; i < model.blocks.size(); ++i) {
            const BlockRecord& b = model.blocks[i];
            EXPECT_EQ(record.blocks[i], (CompanionRecord::Block{b.number, b.width_tiles, b.height_tiles, b.first_tile,
                                                                b.order, b.place}))
                << "block " << i;
        }
    }
    // A header that has a constant in it but no record is refused, not read as an empty record.
    EXPECT_TRUE(read_companion_header("#define _P0_TILE 3\n", "P").failed());
}

// A kill between NAME.s and its companions: the next run reads NAME.s and
// the NAME.h of before, and keeps what is still true.
TEST(Companions, AMendKeepsThePlacesOfTheBlocksStillThere) {
    // `placed` needs one entry for each block in `on_disk`, since it is indexed by the blocks of
    // the output as it now stands.
    struct Case {
        const char* what;
        std::vector<PixelRect> recorded;  // the blocks when NAME.h was last written
        std::vector<PixelRect> on_disk;   // the blocks NAME.s holds
        std::vector<bool> placed;         // which keep their place
    };
    const Case cases[] = {
        {"killed after an export", {{0, 0, 16, 8}, {8, 8, 8, 8}}, {{0, 0, 16, 8}, {8, 8, 8, 8}, {0, 8, 24, 8}},
         {true, true, false}},
        {"killed after an undo", {{0, 0, 16, 8}, {8, 8, 8, 8}}, {{0, 0, 16, 8}}, {true}},
        // Undone and exported again at another size: not the block recorded.
        {"killed after an undo and another export", {{0, 0, 16, 8}, {8, 8, 8, 8}}, {{0, 0, 16, 8}, {8, 8, 16, 8}},
         {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `before` stands for the run that last wrote NAME.h, `now` for the bytes NAME.s holds
        // after the kill. Both use the same label, switches and flavour, so only the blocks can
        // disagree.
        ExpectedSource before(scattered(44, 44), "P", "art/P.bmp", {true, true}, AsmSyntax::kGnu);
        for (const PixelRect& frame : c.recorded) before.export_block(frame);
        ExpectedSource now(scattered(44, 44), "P", "art/P.bmp", {true, true}, AsmSyntax::kGnu);
        for (const PixelRect& frame : c.on_disk) now.export_block(frame);

        OutputModel mended;
        {
            auto got = parse_output_blocks(now.text(), now.palette_text(), "P", TileOrder::kMap);
            ASSERT_TRUE(got.ok()) << got.outcome().message();
            mended = std::move(got.value());
        }
        CompanionRecord record;
        {
            auto got = read_companion_header(companion_header_text(before.model()), "P");
            ASSERT_TRUE(got.ok()) << got.outcome().message();
            record = std::move(got.value());
        }
        // The parse gives the blocks without places; the record supplies the places that still
        // apply, along with the picture's path.
        recall_companion(mended, record);
        // Set by hand to match the name in the builder's model, so that the whole models can be
        // compared below.
        mended.output_name = "P.s";
        OutputModel expected = now.model();
        // Starts from the true state of the output and forgets only the places the old header
        // could not vouch for.
        for (std::size_t i = 0; i < expected.blocks.size(); ++i) {
            if (!c.placed[i]) expected.blocks[i].place.reset();
        }
        EXPECT_EQ(mended, expected);
        const std::string header = companion_header_text(mended);
        // A header written from the mended model must admit each missing place once: one in the
        // first case, none in the second and one in the third.
        const std::size_t unknown = std::count(c.placed.begin(), c.placed.end(), false);
        std::size_t said = 0;
        for (std::size_t at = header.find("its place in the picture unknown"); at != std::string::npos;
             at = header.find("its place in the picture unknown", at + 1)) {
            ++said;
        }
        EXPECT_EQ(said, unknown);
    }
}

// The frames and switches are the same in both outputs, so the blocks agree in number and size.
// Flavour is the one thing that can make the record unfit.
TEST(Companions, NoRecordOfAnotherFlavourIsTrusted) {
    ExpectedSource gnu = run_session(kSessions[1]);
    OutputModel motorola_model;
    ExpectedSource motorola(scattered(44, 44), "P", "P.bmp", {false, true}, AsmSyntax::kMotorola);
    for (const PixelRect& frame : kSessions[1].frames) motorola.export_block(frame);
    {
        auto got = parse_output_blocks(motorola.text(), motorola.palette_text(), "P", TileOrder::kMap);
        ASSERT_TRUE(got.ok()) << got.outcome().message();
        motorola_model = std::move(got.value());
    }
    CompanionRecord record;
    {
        auto got = read_companion_header(companion_header_text(gnu.model()), "P");
        ASSERT_TRUE(got.ok()) << got.outcome().message();
        record = std::move(got.value());
    }
    recall_companion(motorola_model, record);
    // The parse left the places empty, so finding them still empty shows that nothing was taken
    // from the record.
    for (const BlockRecord& block : motorola_model.blocks) EXPECT_FALSE(block.place) << block.number;
}

// A ".s" ending is replaced, but any other ending is kept and added to. In "dir/.s" nothing stands
// before the ending, so that name is added to as well.
TEST(Companions, LieBesideTheOutput) {
    const struct {
        const char* output;
        const char* header;
        const char* include;
    } cases[] = {
        {"LOGO.s", "LOGO.h", "LOGO.inc"},
        {"build/art/x.s", "build/art/x.h", "build/art/x.inc"},
        {"out.asm", "out.asm.h", "out.asm.inc"},
        {"dir/.s", "dir/.s.h", "dir/.s.inc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(companion_path(c.output, kHeaderExtension), c.header);
        EXPECT_EQ(companion_path(c.output, kIncludeExtension), c.include);
    }
}

// Every name the output and its companions define: NAME.s's labels, NAME.inc's constants.
std::set<std::string> defined_names(const ExpectedSource& built) {
    std::set<std::string> names;
    std::istringstream lines(built.text() + companion_include_text(built.model()));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("\t.equ\t")) {
            // The prefix is six characters long, so the name starts at index 6. In "\t.equ\tab,1"
            // the comma is at 8, and 8 - 6 gives the two characters of "ab".
            names.insert(line.substr(6, line.find(',') - 6));
        } else if (line.starts_with("_") && line.find(':') != std::string::npos) {
            names.insert(line.substr(0, line.find(':')));
        }
    }
    return names;
}

// Two pictures used in one program must not define one name twice (but
// _Empty_Tile, which the GNU flavour makes weak for that): the run says so
// before the prompt whenever they can.
TEST(Companions, NamesMeetAnotherPicturesOnlyWhereTheRunSaysSo) {
    // Each output holds blocks up to 12, a sprite of 5x5 tiles and the empty tile.
    auto output = [](const std::string& label) {
        // The empty tile is on for every label, so any two outputs share at least _Empty_Tile.
        ExpectedSource built(scattered(44, 44), label, label + ".bmp", {true, true}, AsmSyntax::kGnu);
        built.export_block({0, 0, 40, 40});
        // With the sprite as block 0, these become blocks 1 to 12. Numbers of two digits are
        // needed for a clash such as "_a10", which is block 10 of "a" and block 0 of "a1".
        for (int i = 0; i < 12; ++i) built.export_block({0, 0, 8, 16});
        return defined_names(built);
    };
    // Names made to look like the others' labels and constants.
    const std::vector<std::string> labels = {"a",    "a_",       "a1_",      "a1_S",  "a1_S0_", "a_BLOCKS", "Empty", "A",
                                             "a1",   "a12",      "pal_a",    "a0_HSize", "pal", "TILES",  "palette", "al_a"};
    std::vector<std::set<std::string>> names;
    for (const std::string& label : labels) names.push_back(output(label));
    std::set<std::pair<std::string, std::string>> met;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Each pair is visited once, with the label that comes earlier in the list first. The
        // pairs looked up in `met` further down must be written in that same order.
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            std::vector<std::string> both;
            // set_intersection needs sorted ranges, which std::set provides.
            std::set_intersection(names[i].begin(), names[i].end(), names[j].begin(), names[j].end(),
                                  std::back_inserter(both));
            ASSERT_FALSE(both.empty()) << "_Empty_Tile is in both";
            // One shared name can only be the weak _Empty_Tile, which is allowed. Past this line
            // there are at least two, so both[1] exists.
            if (both.size() == 1) continue;
            met.insert({labels[i], labels[j]});
            // A note from either picture is enough, since the run of that picture warns the user.
            const bool told = !label_clash_note(BaseName{"", labels[i]}).empty() ||
                              !label_clash_note(BaseName{"", labels[j]}).empty();
            EXPECT_TRUE(told) << labels[i] << " and " << labels[j] << " both define " << both[1];
        }
    }
    // The ways they do meet.
    for (const auto& pair : {std::pair<std::string, std::string>{"a", "a1"}, {"a1", "a12"}, {"pal_a", "a0_HSize"},
                             {"pal", "TILES"}}) {
        // Without these known clashes, the loop above would also pass if no names ever met.
        EXPECT_TRUE(met.contains(pair)) << pair.first << " and " << pair.second;
    }
    // The note must not appear for harmless labels: "a1_S" has a digit but does not end in one,
    // and "palette" begins with "pal" but not with "pal_".
    for (const char* label : {"a", "a_", "a1_S", "A", "palette", "al_a"}) {
        EXPECT_EQ(label_clash_note(BaseName{"", label}), "") << label;
    }
}

}  // namespace

// The output object on its own: it numbers the blocks, writes the empty tile
// when it is due, makes each block's text from the screen, undoes its last
// block and keeps its record in step; the file's bytes are held against
// those the format gives (ExpectedSource), not against the product's texts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "screen/video.h"
#include "support/expected_source.h"
#include "support/run_binary.h"

using namespace veltrin;

namespace {

TestPicture scattered(int width, int height) {
    TestPicture picture;
    picture.width = width;
    picture.height = height;
    for (unsigned i = 0; i < 16; ++i) {
        picture.palette[i] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 5)};
    }
    picture.pixel = [](int x, int y) { return static_cast<uint8_t>((x * 5 + y * 11 + x * y) % 16); };
    return picture;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class OutputFileTest : public testing::Test {
protected:
    void SetUp() override {
        set_video_mode(screen, kGraphicsMode);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) write_pixel(screen, picture.at(x, y), uint16_t(x), uint16_t(y));
    }
    // The output at `path`, claimed and begun under these switches.
    OutputFile& open(OutputSwitches switches, AsmSyntax syntax = AsmSyntax::kMotorola, bool append = false) {
        file.reset();
        const OutputSettings settings{append, false, true, syntax, switches};
        Expected<Report<OutputFile>> claimed = OutputFile::claim({folder + "/P.bmp", path, ""}, settings);
        EXPECT_TRUE(claimed.ok()) << claimed.outcome().message();
        file.emplace(std::move(claimed->value));
        const Expected<std::vector<std::string>> begun = file->begin(picture.palette, "P");
        EXPECT_TRUE(begun.ok()) << begun.outcome().message();
        return *file;
    }

    TestPicture picture = scattered(48, 40);
    ScreenModel screen;
    std::string folder = make_temp_dir();
    std::string path = folder + "/P.s";
    std::optional<OutputFile> file;
};

TEST_F(OutputFileTest, NumbersTheBlocksAndWritesTheEmptyTileOnce) {
    for (AsmSyntax syntax : {AsmSyntax::kMotorola, AsmSyntax::kGnu}) {
        for (const OutputSwitches switches : {OutputSwitches{false, false}, OutputSwitches{false, true}, OutputSwitches{true, true}}) {
            SCOPED_TRACE(std::to_string(switches.sprite_mode) + std::to_string(switches.empty_first_tile) +
                         (syntax == AsmSyntax::kGnu ? " gnu" : ""));
            ::unlink(path.c_str());
            OutputFile& output = open(switches, syntax);
            ExpectedSource expected(picture, "P", folder + "/P.bmp", switches, syntax);
            EXPECT_EQ(output.record().empty_tile_due, switches.empty_first_tile);
            const std::vector<PixelRect> frames = {{0, 0, 24, 16}, {8, 8, 8, 8}, {16, 0, 32, 40}};
            uint32_t tiles = switches.empty_first_tile ? 1 : 0;
            for (const PixelRect& frame : frames) {
                ASSERT_TRUE(output.export_frame(screen, frame).ok());
                expected.export_block(frame);
                tiles += frame.width / 8u * (frame.height / 8u);
            }
            EXPECT_EQ(read_file(path), expected.text());
            const OutputRecord& record = output.record();
            EXPECT_EQ(record.next_block(), 3);
            EXPECT_FALSE(record.empty_tile_due);
            EXPECT_EQ(record.tiles_written, tiles);
            ASSERT_EQ(record.run_blocks.size(), 3u);
            EXPECT_EQ(record.run_blocks[2].number, 2);
            EXPECT_EQ(record.run_blocks[2].frame, frames[2]);
            EXPECT_EQ(record.run_blocks[0].with_empty_tile, switches.empty_first_tile);
            EXPECT_EQ(record.run_blocks.back().end, expected.text().size());
            EXPECT_TRUE(output.finish().ok());
        }
    }
}

// Undo takes the last block back, with the empty tile that came with it, and
// the next export writes both again; never further than the run's first block.
TEST_F(OutputFileTest, UndoesItsLastBlockBackToTheRunsFirst) {
    OutputFile& output = open({false, true});
    ExpectedSource expected(picture, "P", folder + "/P.bmp", {false, true}, AsmSyntax::kMotorola);
    ASSERT_TRUE(output.export_frame(screen, {0, 0, 16, 16}).ok());
    expected.export_block({0, 0, 16, 16});
    const std::string one = read_file(path);
    ASSERT_TRUE(output.export_frame(screen, {8, 8, 24, 8}).ok());
    ASSERT_TRUE(output.undo_last(screen).ok());
    EXPECT_EQ(read_file(path), one);
    EXPECT_EQ(output.record().next_block(), 1);
    ASSERT_TRUE(output.undo_last(screen).ok());
    EXPECT_EQ(read_file(path), expected.palette_text());
    EXPECT_TRUE(output.record().empty_tile_due) << "the empty tile went with block 0";
    EXPECT_EQ(output.record().tiles_written, 0u);
    EXPECT_EQ(output.undo_last(screen).message(), "no block of this run is left");
    ASSERT_TRUE(output.export_frame(screen, {0, 0, 16, 16}).ok());
    EXPECT_EQ(read_file(path), expected.text());
    ASSERT_TRUE(output.finish().ok());

    // A later run appends after block 0 and can undo its own blocks alone.
    OutputFile& again = open({false, true}, AsmSyntax::kMotorola, true);
    EXPECT_EQ(again.record().next_block(), 1);
    EXPECT_FALSE(again.record().empty_tile_due);
    EXPECT_TRUE(again.record().run_blocks.empty());
    ASSERT_TRUE(again.export_frame(screen, {24, 24, 8, 16}).ok());
    expected.export_block({24, 24, 8, 16});
    EXPECT_EQ(read_file(path), expected.text());
    ASSERT_TRUE(again.undo_last(screen).ok());
    EXPECT_FALSE(again.undo_last(screen).ok());
    expected.undo();
    EXPECT_EQ(read_file(path), expected.text());
}

// The block's text is made again from the screen for the check: a file that
// no longer ends with it is left as it is.
TEST_F(OutputFileTest, AnUndoOfAChangedFileChangesNothing) {
    OutputFile& output = open({false, false});
    ASSERT_TRUE(output.export_frame(screen, {0, 0, 16, 8}).ok());
    ASSERT_TRUE(output.export_frame(screen, {8, 0, 16, 8}).ok());
    write_pixel(screen, 15 - picture.at(9, 0), 9, 0);  // the screen no longer shows what block 1 holds
    const std::string before = read_file(path);
    EXPECT_EQ(output.undo_last(screen).message(), "'" + path + "' was changed since it was written");
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(output.record().next_block(), 2);
    EXPECT_EQ(output.record().run_blocks.size(), 2u);
}

}  // namespace

// The name table's and the pieces table's text, in both flavours, and the
// name table read back.
#include <gtest/gtest.h>

#include "genesis/name_table.h"
#include "output/layout_text.h"

using namespace veltrin;

TEST(LayoutText, NameTableRowsStartLinesOfSixteenWords) {
    // Three cells a row: each row a line.
    const std::vector<uint16_t> map = {0x0000, 0x0805, 0x1005, 0x1FFF, 0x0001, 0x0002};
    // Lines break at the end of a row as well as after sixteen words, so these six cells take two
    // lines.
    std::string text;
    append_name_table(text, "bg", 7, map, 3, AsmSyntax::kMotorola);
    EXPECT_EQ(text,
              "\n\t.globl _bg7_Map\n\n_bg7_Map:\n"
              "\tdc.w\t$0000,$0805,$1005\n"
              "\tdc.w\t$1FFF,$0001,$0002\n"
              "\n* --------------------------\n");
    std::string gnu;
    append_name_table(gnu, "bg", 7, map, 3, AsmSyntax::kGnu);
    // The comparison starts at the first data line, past the label; there the flavours differ in
    // the number prefix, 0x for $.
    EXPECT_EQ(gnu.substr(gnu.find("\tdc.w")), "\tdc.w\t0x0000,0x0805,0x1005\n\tdc.w\t0x1FFF,0x0001,0x0002\n"
                                              "\n* --------------------------\n");
    // A row of 40 cells (320 pixels) takes lines of 16, 16 and 8.
    std::vector<uint16_t> wide(80);
    // Each cell holds its own index, so the text shows where lines break: $0010 is cell 16, and
    // $0028 is cell 40, the first of the second row.
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint16_t>(i);
    std::string rows;
    append_name_table(rows, "bg", 0, wide, 40, AsmSyntax::kMotorola);
    EXPECT_NE(rows.find("$000F\n\tdc.w\t$0010,"), std::string::npos);
    EXPECT_NE(rows.find("$0027\n\tdc.w\t$0028,"), std::string::npos);  // the second row starts a line
}

TEST(LayoutText, NameTableLengthAndReadingBackAgree) {
    for (const AsmSyntax syntax : {AsmSyntax::kMotorola, AsmSyntax::kGnu}) {
        // The shapes sit around the sixteen-word limit: 16 fills one line, 17 spills a single word
        // onto the next, and two rows of 33 each take lines of 16, 16 and 1.
        for (const auto& [count, columns] : {std::pair{1u, 1u}, {16u, 16u}, {17u, 17u}, {80u, 40u}, {12u, 4u}, {66u, 33u}}) {
            std::vector<uint16_t> map(count);
            // The mask keeps entries within 13 bits: cell 31 gives 0x210F, stored as 0x010F.
            for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 0x111 & 0x1FFF);
            std::string text;
            append_name_table(text, "x", 12, map, columns, syntax);
            EXPECT_EQ(name_table_bytes("x", 12, count, columns, syntax), text.size()) << count << " " << columns;
            std::vector<uint16_t> back;
            // The reader returns the bytes it matched, so the trailing text is not counted; 0
            // means no match.
            EXPECT_EQ(read_name_table(text + "more", "x", 12, count, columns, syntax, back), text.size());
            EXPECT_EQ(back, map);
            // Another block's table, rows of another width, a digit changed or cut short: not this table.
            EXPECT_EQ(read_name_table(text, "x", 13, count, columns, syntax, back), 0u);
            if (count == 12) {
                // Twelve cells also divide into rows of 3, so the words are the same and just the
                // line breaks differ.
                EXPECT_EQ(read_name_table(text, "x", 12, count, 3, syntax, back), 0u);
            }
            EXPECT_EQ(read_name_table(text.substr(0, text.size() - 1), "x", 12, count, columns, syntax, back), 0u);
            std::string bad = text;
            // Two past the match is the first digit after 0x but the second after $; either way a
            // hex digit becomes a g.
            bad[bad.find(syntax == AsmSyntax::kGnu ? "0x" : "$") + 2] = 'g';
            EXPECT_EQ(read_name_table(bad, "x", 12, count, columns, syntax, back), 0u);
        }
    }
}

TEST(LayoutText, PiecesTableCountsThenFourWordsAPiece) {
    std::string text;
    // Six tiles a side split into 4 and 2, giving four pieces. Each line is x, y, size code and
    // first tile, and the first tile moves on by the tiles before it: $21 + 16 = $31, + 8 = $39, +
    // 8 = $41.
    append_pieces_table(text, "hero", 2, hardware_pieces(6, 6), 0x21, AsmSyntax::kMotorola);
    EXPECT_EQ(text,
              "\n\t.globl _hero2_Pieces\n\n_hero2_Pieces:\n"
              "\tdc.w\t$4\n"
              "\tdc.w\t$0,$0,$F,$21\n"
              "\tdc.w\t$20,$0,$7,$31\n"
              "\tdc.w\t$0,$20,$D,$39\n"
              "\tdc.w\t$20,$20,$5,$41\n"
              "\n* --------------------------\n");
    std::string gnu;
    // A single tile is still a table with a count of 1, and its size code is 0.
    append_pieces_table(gnu, "hero", 2, hardware_pieces(1, 1), 0, AsmSyntax::kGnu);
    EXPECT_EQ(gnu, "\n\t.globl _hero2_Pieces\n\n_hero2_Pieces:\n\tdc.w\t0x1\n\tdc.w\t0x0,0x0,0x0,0x0\n"
                   "\n* --------------------------\n");
}

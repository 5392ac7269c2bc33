// NAME.h and NAME.inc from the output's model, and NAME.h read back. Both
// files list the same sections, made once and written in two notations.
#include "output/companions.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>

#include "genesis/sprites.h"
#include "output/block_table.h"
#include "sys/files.h"

namespace veltrin {

namespace {

// ---- C names -------------------------------------------------------------

// The code point of the UTF-8 sequence at `at`, and its length; false for
// bytes that are not a whole, shortest sequence.
bool decode_utf8(std::string_view text, std::size_t at, uint32_t& code, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0xC2 || lead > 0xF4) return false;
    length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size()) return false;
    code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return false;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    return code >= kShortest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// The characters C11 allows in identifiers beyond ASCII (its Annex D.1),
// which gcc takes written in UTF-8.
bool c_identifier_character(uint32_t c) {
    struct Range {
        uint32_t first, last;
    };
    static constexpr Range kAllowed[] = {
        {0x00A8, 0x00A8}, {0x00AA, 0x00AA}, {0x00AD, 0x00AD}, {0x00AF, 0x00AF}, {0x00B2, 0x00B5}, {0x00B7, 0x00BA},
        {0x00BC, 0x00BE}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x00FF}, {0x0100, 0x167F}, {0x1681, 0x180D},
        {0x180F, 0x1FFF}, {0x200B, 0x200D}, {0x202A, 0x202E}, {0x203F, 0x2040}, {0x2054, 0x2054}, {0x2060, 0x206F},
        {0x2070, 0x218F}, {0x2460, 0x24FF}, {0x2776, 0x2793}, {0x2C00, 0x2DFF}, {0x2E80, 0x2FFF}, {0x3004, 0x3007},
        {0x3021, 0x302F}, {0x3031, 0x303F}, {0x3040, 0xD7FF}, {0xF900, 0xFD3D}, {0xFD40, 0xFDCF}, {0xFDF0, 0xFE44},
        {0xFE47, 0xFFFD},
    };
    // From U+10000, every plane but its last two code points.
    if (c >= 0x10000) return c <= 0xEFFFD && (c & 0xFFFF) <= 0xFFFD;
    for (const Range& range : kAllowed) {
        if (c >= range.first && c <= range.last) return true;
    }
    return false;
}

// The label as a C identifier: itself, unless it holds a byte C cannot take
// in a name (a '.', a character outside C's set, bytes that are not UTF-8),
// which becomes '_'. The declarations then name the label with __asm__.
std::string c_name(std::string_view label) {
    std::string name;
    for (std::size_t at = 0; at < label.size();) {
        const unsigned char c = static_cast<unsigned char>(label[at]);
        if (c < 0x80) {
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            name += keep ? static_cast<char>(c) : '_';
            ++at;
            continue;
        }
        uint32_t code = 0;
        std::size_t length = 0;
        const bool whole = decode_utf8(label, at, code, length);
        if (whole && c_identifier_character(code)) {
            name.append(label.substr(at, length));
        } else {
            name += '_';
            if (!whole) length = 1;
        }
        at += length;
    }
    return name;
}

// ---- comments --------------------------------------------------------------

// Text that can stand in a C comment and an assembler line comment: no line
// feed, no "*/"; a backslash, the control bytes and the '/' after a '*' are
// escaped so that the reader gets the text back.
std::string comment_safe(std::string_view text) {
    std::string safe;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            safe += "\\\\";
        } else if (c < 0x20 || c == 0x7F || (c == '/' && i > 0 && text[i - 1] == '*')) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            safe += escaped;
        } else {
            safe += static_cast<char>(c);
        }
    }
    return safe;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool comment_text(std::string_view safe, std::string& text) {
    text.clear();
    for (std::size_t i = 0; i < safe.size(); ++i) {
        if (safe[i] != '\\') {
            text += safe[i];
        } else if (safe.substr(i, 2) == "\\\\") {
            text += '\\';
            ++i;
        } else if (safe.substr(i, 2) == "\\x" && i + 3 < safe.size() && hex_value(safe[i + 2]) >= 0 &&
                   hex_value(safe[i + 3]) >= 0) {
            text += static_cast<char>(hex_value(safe[i + 2]) * 16 + hex_value(safe[i + 3]));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// ---- what both files say ---------------------------------------------------

constexpr std::string_view kPictureKey = "Picture: ";
constexpr std::string_view kSwitchesKey = "Switches: ";
constexpr std::string_view kSyntaxKey = "Syntax: ";
constexpr std::string_view kSizeKey = "Size: ";
constexpr std::string_view kUniqueWord = "VELTRIN_TILES=unique";
constexpr std::string_view kPiecesWord = "VELTRIN_SPRITES=pieces";
constexpr std::string_view kGnuWord = "gnu";
constexpr std::string_view kMotorolaWord = "motorola";
constexpr std::string_view kSpriteOrder = "sprite order";
constexpr std::string_view kMapOrder = "map order";
constexpr std::string_view kPlaceFrom = "from the picture's ";
constexpr std::string_view kPlaceUnknown = "its place in the picture unknown";

struct Extern {
    std::string type, label, dimension;  // "uint16_t", "_pal_x", "[16]"
};

struct Section {
    std::vector<std::string> comment;
    std::string_view c_text;      // for C only, before the externs
    std::vector<Extern> externs;  // for C only
    std::vector<std::pair<std::string, uint64_t>> constants;
};

std::string switches_line(const OutputSwitches& switches) {
    std::string words, meaning;
    if (switches.sprite_mode) words += "-s ";
    if (switches.empty_first_tile) words += "-f ";
    if (switches.unique_tiles) words += std::string(kUniqueWord) + " ";
    if (switches.sprite_pieces) words += std::string(kPiecesWord) + " ";
    if (words.empty()) words = "none ";
    meaning = switches.sprite_mode ? "sprite order: tiles column by column" : "map order: tiles row by row";
    if (switches.empty_first_tile) meaning += "; an empty tile before the first block";
    if (switches.unique_tiles) meaning += "; each tile once, flips included, and a name table a block";
    if (switches.sprite_pieces) meaning += "; blocks in hardware sprites of up to 4x4 tiles";
    return std::string(kSwitchesKey) + words + "(" + meaning + ")";
}

std::string syntax_line(AsmSyntax syntax) {
    return std::string(kSyntaxKey) +
           (syntax == AsmSyntax::kGnu ? std::string(kGnuWord) + " (numbers as 0x1F, for GNU as)"
                                      : std::string(kMotorolaWord) + " (numbers as $1F)");
}

std::string output_file_name(const OutputModel& model) {
    if (model.output_name.empty()) return model.label + ".s";
    return file_name_of(model.output_name);
}

std::string block_comment(const BlockRecord& block, const std::string& name) {
    std::string line = name + ": block " + std::to_string(block.number) + ", " +
                       std::string(block.order == TileOrder::kSprite ? kSpriteOrder : kMapOrder) + ", ";
    if (block.place) {
        const PixelRect& p = *block.place;
        line += std::string(kPlaceFrom) + std::to_string(p.width) + "x" + std::to_string(p.height) + " pixels at (" +
                std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    } else {
        line += kPlaceUnknown;
    }
    return line;
}

using LabelName = std::function<std::string(std::string_view)>;

// The sections both files open with: the whole file's figures (its size
// among them), the palette, the empty tile.
void head_sections(const OutputModel& model, const LabelName& name, std::string_view first_line,
                   const std::function<void(const Section&)>& visit) {
    const std::string file = output_file_name(model);
    const std::string label = name(model.label);

    Section top;
    top.comment = {std::string(first_line) + file + ".",
                   "veltrin writes it beside " + file + " and again whenever that changes; do not edit it.",
                   std::string(kPictureKey) + comment_safe(model.picture), switches_line(model.switches),
                   syntax_line(model.syntax), std::string(kSizeKey) + std::to_string(model.bytes()) + " bytes"};
    visit(top);

    Section palette;
    palette.comment = {name("_pal_" + model.label) + ": the palette, 16 colour words 0x0BGR for one palette line of CRAM.",
                       "Colour 0 is transparent on planes and sprites: the backdrop shows through it."};
    palette.externs.push_back({"uint16_t", "_pal_" + model.label, "[16]"});
    visit(palette);

    if (model.empty_tile) {
        Section empty;
        empty.comment = {"_Empty_Tile: the empty tile of -f, colour 0, before block " +
                         std::to_string(model.empty_tile->before_block) +
                         (model.syntax == AsmSyntax::kGnu ? "; weak, so that several -f files link together" : "")};
        if (model.syntax == AsmSyntax::kGnu) empty.comment.push_back("(each keeps its copy where it is).");
        empty.externs.push_back({"uint32_t", "_Empty_Tile", "[8]"});
        empty.constants.push_back({"_" + label + "_EMPTY_TILE", model.empty_tile->tile});
        visit(empty);
    }
}

// The section of one block.
Section block_section(const OutputModel& model, const BlockRecord& block, const LabelName& name) {
    const std::string base = "_" + model.label + std::to_string(block.number);
    const std::string n = name(base);
    Section section;
    section.comment.push_back(block_comment(block, n));
    section.externs = {{"uint16_t", base + "_HSize", ""}, {"uint16_t", base + "_VSize", ""}, {"uint32_t", base, "[]"}};
    section.constants = {{n + "_TILES", block.tiles()},
                         {n + "_TILE", block.first_tile},
                         {n + "_WIDTH", block.width_tiles},
                         {n + "_HEIGHT", block.height_tiles}};
    if (block.layout == BlockLayout::kNameTable) {
        section.comment.push_back("Its " + n + "_TILES new tiles come first, from tile " + n +
                                  "_TILE; then " + n + "_Map, " + n + "_WIDTH x " + n + "_HEIGHT");
        section.comment.push_back("name-table words row by row: bit 12 vertical flip, bit 11 horizontal flip,");
        section.comment.push_back("bits 10-0 the tile from the file's first tile. Add the VRAM tile the file");
        section.comment.push_back("starts at and the palette line (bits 14-13), then copy each row to a plane.");
        section.externs.push_back({"uint16_t", base + "_Map", "[]"});
        section.constants.push_back({n + "_MAP_WIDTH", block.width_tiles});
        section.constants.push_back({n + "_MAP_HEIGHT", block.height_tiles});
    }
    if (block.layout == BlockLayout::kPieces) {
        const std::vector<SpritePiece> pieces = hardware_pieces(block.width_tiles, block.height_tiles);
        section.comment.push_back("Written piece by piece: " + n + "_Pieces holds the count, then per piece x and y");
        section.comment.push_back("in pixels from the frame's top left, the size code and its first tile from");
        section.comment.push_back("the file's first tile. Flipped horizontally, a piece goes to x' = " +
                                  std::to_string(block.width_tiles * 8) + " - x - its width");
        section.comment.push_back("(the frame's width less x and the piece's own width, 8 pixels a tile), and");
        section.comment.push_back("vertically to y' = " + std::to_string(block.height_tiles * 8) +
                                  " - y - its height; each piece takes the flip bits too.");
        section.externs.push_back({"uint16_t", base + "_Pieces", "[]"});
        section.constants.push_back({n + "_PIECES", pieces.size()});
    }
    if (block.order == TileOrder::kSprite && block.layout != BlockLayout::kPieces) {
        if (block.width_tiles <= kMaxSpriteSide && block.height_tiles <= kMaxSpriteSide) {
            section.constants.push_back({n + "_SPRITE", sprite_size_code(block.width_tiles, block.height_tiles)});
        } else {
            const std::vector<SpritePiece> pieces = sprite_pieces(block.width_tiles, block.height_tiles);
            section.comment.push_back("More than 4x4 tiles: " + std::to_string(pieces.size()) +
                                      " hardware sprites draw it as written; sprite k starts");
            section.comment.push_back("at tile " + n + "_Sk_OFFSET of the block, " + n + "_Sk_X and " + n +
                                      "_Sk_Y pixels from");
            section.comment.push_back("its top-left corner, with the size code " + n + "_Sk_SIZE.");
            section.constants.push_back({n + "_SPRITES", pieces.size()});
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const std::string s = n + "_S" + std::to_string(k);
                section.constants.push_back({s + "_OFFSET", pieces[k].tile});
                section.constants.push_back({s + "_X", pieces[k].x});
                section.constants.push_back({s + "_Y", pieces[k].y});
                section.constants.push_back({s + "_SIZE", pieces[k].size_code()});
            }
        }
    }
    return section;
}

// The sections both files close with: the block table's declaration, the totals.
void tail_sections(const OutputModel& model, const LabelName& name, const std::function<void(const Section&)>& visit) {
    const std::string file = output_file_name(model);
    const std::string label = name(model.label);

    Section table;
    table.comment = {name(block_table_label(model.label)) + " (" + companion_path(file, kBlockTableExtension) + "): every block in one table, in block order, " +
                         std::to_string(kBlockEntryBytes) + " bytes",
                     "an entry: its tiles, its name table or pieces (0 without), its first tile from the file's first",
                     "tile, its tile count, its width and height in tiles."};
    table.c_text = block_entry_c_type();
    table.externs.push_back({"VeltrinBlock", block_table_label(model.label), "[]"});
    for (const BlockEntryField& field : kBlockEntryFields) {
        table.constants.push_back({"_" + label + std::string(field.suffix), field.offset});
    }
    visit(table);

    Section totals;
    totals.comment = {"The file's blocks, and its tiles with the empty tile: the VRAM it takes, 32 bytes a tile."};
    totals.constants = {{"_" + label + "_BLOCKS", model.blocks.size()}, {"_" + label + "_TILES", model.tiles()}};
    visit(totals);
}

std::string identity(std::string_view label) { return std::string(label); }

void append_number(std::string& text, uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

}  // namespace

std::string companion_path(std::string_view output_path, std::string_view extension) {
    std::string_view stem = output_path;
    const std::size_t folder = folder_of(std::string(output_path)).size();
    // "x.s" drops its ".s"; a file named ".s" alone keeps it.
    if (stem.ends_with(".s") && stem.size() - 2 > folder) {
        stem.remove_suffix(2);
    }
    return std::string(stem) + std::string(extension);
}

bool written_by_veltrin(std::string_view text) {
    return text.starts_with("/* The labels and figures of ") || text.starts_with("* The figures of the blocks of ") ||
           text.starts_with("* The blocks of ");
}

namespace {

constexpr std::string_view kHeaderFirstLine = "The labels and figures of ";
constexpr std::string_view kIncludeFirstLine = "The figures of the blocks of ";

// A section in C; the file's first (`guard` given) is followed by the include guard.
void append_c(std::string& text, const Section& section, std::string_view guard = {}) {
    if (section.comment.size() == 1) {
        text.append("/* ").append(section.comment[0]).append(" */\n");
    } else {
        for (std::size_t i = 0; i < section.comment.size(); ++i) {
            text.append(i == 0 ? "/* " : " * ").append(section.comment[i]).append("\n");
        }
        text += " */\n";
    }
    if (!guard.empty()) {
        text.append("#ifndef ").append(guard).append("\n#define ").append(guard).append("\n\n#include <stdint.h>\n");
    }
    text.append(section.c_text);
    for (const Extern& e : section.externs) {
        const std::string name = c_name(e.label);
        text.append("extern const ").append(e.type).append(" ").append(name).append(e.dimension);
        if (name != e.label) text.append(" __asm__(\"").append(e.label).append("\")");
        text += ";\n";
    }
    for (const auto& [name, value] : section.constants) {
        text.append("#define ").append(name).append(" ");
        append_number(text, value);
        text += '\n';
    }
    text += '\n';
}

// A section for the assembler; every one but the file's first follows an empty line.
void append_asm(std::string& text, const Section& section, bool first = false) {
    if (!first) text += '\n';
    for (const std::string& line : section.comment) text.append("* ").append(line).append("\n");
    for (const auto& [name, value] : section.constants) {
        text.append("\t.equ\t").append(name).append(", ");
        append_number(text, value);
        text += '\n';
    }
}

// The sections of `visit_sections` in the companion's notation; the file's
// top section (the first) with `first`.
void append_sections(std::string& text, Companion companion, const OutputModel& model, bool first,
                     const std::function<void(const LabelName&, const std::function<void(const Section&)>&)>& sections) {
    if (companion == Companion::kHeader) {
        const std::string guard = first ? "VELTRIN_" + c_name(model.label) + "_H" : std::string();
        sections(c_name, [&](const Section& section) {
            append_c(text, section, guard);
        });
    } else {
        sections(identity, [&](const Section& section) {
            append_asm(text, section, first);
        });
    }
}

}  // namespace

std::string_view companion_extension(Companion companion) {
    switch (companion) {
        case Companion::kHeader: return kHeaderExtension;
        case Companion::kInclude: return kIncludeExtension;
        case Companion::kBlockTable: break;
    }
    return kBlockTableExtension;
}

void append_companion_top(std::string& text, Companion companion, const OutputModel& model) {
    if (companion == Companion::kBlockTable) {
        append_block_table_top(text, model);
        return;
    }
    const std::string_view first_line = companion == Companion::kHeader ? kHeaderFirstLine : kIncludeFirstLine;
    // Of the head's sections, the first alone.
    bool top = true;
    append_sections(text, companion, model, true, [&](const LabelName& name, const auto& visit) {
        head_sections(model, name, first_line, [&](const Section& section) {
            if (top) visit(section);
            top = false;
        });
    });
}

void append_companion_before_blocks(std::string& text, Companion companion, const OutputModel& model) {
    if (companion == Companion::kBlockTable) return;
    const std::string_view first_line = companion == Companion::kHeader ? kHeaderFirstLine : kIncludeFirstLine;
    bool top = true;
    append_sections(text, companion, model, false, [&](const LabelName& name, const auto& visit) {
        head_sections(model, name, first_line, [&](const Section& section) {
            if (!top) visit(section);
            top = false;
        });
    });
}

void append_companion_block(std::string& text, Companion companion, const OutputModel& model, const BlockRecord& block) {
    if (companion == Companion::kBlockTable) {
        append_block_table_entry(text, model, block);
        return;
    }
    append_sections(text, companion, model, false, [&](const LabelName& name, const auto& visit) {
        visit(block_section(model, block, name));
    });
}

void append_companion_tail(std::string& text, Companion companion, const OutputModel& model) {
    if (companion == Companion::kBlockTable) return;
    append_sections(text, companion, model, false, [&](const LabelName& name, const auto& visit) {
        tail_sections(model, name, visit);
    });
    if (companion == Companion::kHeader) text += "#endif\n";
}

std::string companion_text(Companion companion, const OutputModel& model) {
    std::string text;
    text.reserve(512 + (companion == Companion::kHeader ? 400 : 240) * model.blocks.size());
    append_companion_top(text, companion, model);
    append_companion_before_blocks(text, companion, model);
    for (const BlockRecord& block : model.blocks) append_companion_block(text, companion, model, block);
    append_companion_tail(text, companion, model);
    return text;
}

std::string companion_header_text(const OutputModel& model) { return companion_text(Companion::kHeader, model); }

std::string companion_include_text(const OutputModel& model) { return companion_text(Companion::kInclude, model); }

namespace {

// A cursor over one line of the header.
class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}
    bool take(std::string_view expected) {
        if (!line_.starts_with(expected)) return false;
        line_.remove_prefix(expected.size());
        return true;
    }
    template <typename Number>
    bool number(Number& value) {
        const auto [end, error] = std::from_chars(line_.data(), line_.data() + line_.size(), value);
        if (error != std::errc() || end == line_.data()) return false;
        line_.remove_prefix(static_cast<std::size_t>(end - line_.data()));
        return true;
    }
    bool at_end() const { return line_.empty(); }
    std::string_view rest() const { return line_; }

private:
    std::string_view line_;
};

// "NAMEn: block n, ORDER, PLACE */" after the "/* ".
bool read_block_comment(LineReader& line, const std::string& name, CompanionRecord::Block& block) {
    uint16_t number = 0;
    if (!line.take(name) || !line.number(number) || !line.take(": block ")) return false;
    uint16_t again = 0;
    if (!line.number(again) || again != number || !line.take(", ")) return false;
    block.number = number;
    if (line.take(kSpriteOrder)) {
        block.order = TileOrder::kSprite;
    } else if (line.take(kMapOrder)) {
        block.order = TileOrder::kMap;
    } else {
        return false;
    }
    if (!line.take(", ")) return false;
    if (line.take(kPlaceUnknown)) {
        block.place.reset();
    } else {
        PixelRect p;
        if (!line.take(kPlaceFrom) || !line.number(p.width) || !line.take("x") || !line.number(p.height) ||
            !line.take(" pixels at (") || !line.number(p.x) || !line.take(", ") || !line.number(p.y) || !line.take(")")) {
            return false;
        }
        block.place = p;
    }
    // The comment ends here, or goes on on the next lines.
    if (!line.at_end() && !line.take(" */")) return false;
    return line.at_end();
}

}  // namespace

Expected<CompanionRecord> read_companion_header(std::string_view text, std::string_view label) {
    CompanionRecord record;
    const std::string name = c_name(label);
    bool have_picture = false, have_switches = false, have_syntax = false, have_size = false;
    std::vector<CompanionRecord::Block> blocks;
    std::map<std::string, uint64_t, std::less<>> defines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        LineReader line(text.substr(at, end - at));
        at = end + 1;
        if (line.take(" * ")) {
            if (line.take(kPictureKey)) {
                have_picture = comment_text(line.rest(), record.picture);
            } else if (line.take(kSwitchesKey)) {
                have_switches = true;
                for (;;) {
                    if (line.take("-s ")) {
                        record.switches.sprite_mode = true;
                    } else if (line.take("-f ")) {
                        record.switches.empty_first_tile = true;
                    } else if (line.take(kUniqueWord) && line.take(" ")) {
                        record.switches.unique_tiles = true;
                    } else if (line.take(kPiecesWord) && line.take(" ")) {
                        record.switches.sprite_pieces = true;
                    } else if (!line.take("none ")) {
                        break;
                    }
                }
                have_switches = line.take("(");
            } else if (line.take(kSyntaxKey)) {
                have_syntax = true;
                if (line.take(kGnuWord)) {
                    record.syntax = AsmSyntax::kGnu;
                } else if (line.take(kMotorolaWord)) {
                    record.syntax = AsmSyntax::kMotorola;
                } else {
                    have_syntax = false;
                }
            } else if (line.take(kSizeKey)) {
                have_size = line.number(record.bytes) && line.take(" bytes") && line.at_end();
            }
        } else if (line.take("/* _")) {
            CompanionRecord::Block block;
            if (read_block_comment(line, name, block)) blocks.push_back(block);
        } else if (line.take("#define ")) {
            const std::string_view rest = line.rest();
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos) continue;
            LineReader value(rest.substr(space + 1));
            uint64_t number = 0;
            if (value.number(number) && value.at_end()) defines[std::string(rest.substr(0, space))] = number;
        }
    }
    if (!have_picture || !have_switches || !have_syntax || !have_size) {
        return Outcome::failure("it is not a header veltrin wrote (no picture, switches, syntax and size)");
    }
    for (CompanionRecord::Block& block : blocks) {
        const std::string n = "_" + name + std::to_string(block.number);
        const auto tile = defines.find(n + "_TILE"), width = defines.find(n + "_WIDTH"),
                   height = defines.find(n + "_HEIGHT");
        if (tile == defines.end() || width == defines.end() || height == defines.end()) continue;
        if (width->second > 0xFFFF || height->second > 0xFFFF) continue;
        block.first_tile = tile->second;
        block.width_tiles = static_cast<uint16_t>(width->second);
        block.height_tiles = static_cast<uint16_t>(height->second);
        record.blocks.push_back(block);
    }
    return record;
}

void recall_companion(OutputModel& model, const CompanionRecord& record) {
    if (model.picture.empty()) model.picture = record.picture;
    model.switches.sprite_mode = record.switches.sprite_mode;
    model.switches.empty_first_tile = record.switches.empty_first_tile || model.empty_tile.has_value();
    // The blocks' layout shows a setting; a file without blocks has it from the record.
    model.switches.unique_tiles = model.switches.unique_tiles || record.switches.unique_tiles;
    model.switches.sprite_pieces = model.switches.sprite_pieces || record.switches.sprite_pieces;
    std::map<uint16_t, const CompanionRecord::Block*> recorded;
    if (record.syntax == model.syntax) {
        for (const CompanionRecord::Block& block : record.blocks) recorded[block.number] = &block;
    }
    for (BlockRecord& block : model.blocks) {
        block.order = record.switches.sprite_mode ? TileOrder::kSprite : TileOrder::kMap;
        block.place.reset();
        const auto found = recorded.find(block.number);
        if (found == recorded.end()) continue;
        const CompanionRecord::Block& r = *found->second;
        if (r.width_tiles != block.width_tiles || r.height_tiles != block.height_tiles || r.first_tile != block.first_tile) {
            continue;
        }
        block.order = r.order;
        block.place = r.place;
    }
}

}  // namespace veltrin

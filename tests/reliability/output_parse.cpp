// The output reader: one cursor over the text, each piece taken or refused.
#include "reliability/output_parse.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

// Holds a view, not a copy, so the text must outlive the cursor. The position must never pass the
// end: substr throws beyond it, while at the end exactly it gives an empty piece.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool take(std::string_view expected) {
        // Near the end substr gives a shorter piece, which compares unequal, so a truncated text
        // is refused. A refusal leaves the position alone, which lets a caller try an optional
        // piece.
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }
    // Hex digits up to the line end; false unless at least one and the line feed.
    bool hex_line(unsigned& value, std::size_t max_digits, bool upper) {
        std::size_t digits = 0;
        value = 0;
        // Stops after max_digits, so one digit too many is met by the line feed check below and
        // refused. Digits taken before a refusal stay taken, and value holds what they gave.
        while (at_ < text_.size() && digits < max_digits && std::isxdigit(static_cast<unsigned char>(text_[at_]))) {
            char c = text_[at_];
            if (std::isalpha(static_cast<unsigned char>(c)) && (upper ? std::islower(c) : std::isupper(c))) return false;
            // "1F" gives 1, then 1 * 16 + 15 = 31.
            value = value * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
            ++at_;
            ++digits;
        }
        return digits > 0 && take("\n");
    }
    std::string_view peek(std::size_t n) const { return text_.substr(at_, n); }
    // Unchecked: the caller must first have seen, through peek, that n bytes are there.
    void skip(std::size_t n) { at_ += n; }
    bool at_end() const { return at_ == text_.size(); }
    std::size_t offset() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

const std::string_view kTileEnd = "\n* --------------------------\n";

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// A tile is always 158 bytes: eight rows of "\tdc.l\t$" and 8 digits, then the rule.
bool tile(Cursor& c) {
    std::string_view t = c.peek(158);
    // peek returns less at the end of the text; checking here keeps the fixed offsets below within
    // the view.
    if (t.size() < 158) return false;
    for (int row = 0; row < 8; ++row) {
        // A row is 16 bytes: 7 of prefix, digits at 7 to 14, the line feed at 15. Eight rows make
        // 128, and the 30 bytes of kTileEnd bring the tile to 158.
        std::string_view line = t.substr(16 * row, 16);
        if (line.substr(0, 7) != "\tdc.l\t$" || line[15] != '\n') return false;
        for (int k = 7; k < 15; ++k)
            if (!upper_hex(line[k])) return false;
    }
    if (t.substr(128) != kTileEnd) return false;
    // The cursor moves only once the whole tile has passed, so after a refusal the offset is that
    // of the broken tile's first byte.
    c.skip(158);
    return true;
}

bool empty_tile(Cursor& c) {
    // When the tile is absent the cursor has not moved, and blocks() goes on to read the first
    // block from the same place.
    if (!c.take("\n\t.globl _Empty_Tile\n\n_Empty_Tile:\n")) return false;
    for (int row = 0; row < 7; ++row)
        if (!c.take("\tdc.l\t$00000000\n")) return false;
    return c.take("\tdc.l\t$00000000\n\n* --------------------------\n");
}

// "\n\t.globl LABEL\n\nLABEL" and what follows the label.
std::string global(const std::string& label, std::string_view after) {
    std::string text = "\n\t.globl ";
    text.append(label).append("\n\n").append(label).append(after);
    return text;
}

bool size_word(Cursor& c, const std::string& label, unsigned& value) {
    // Four digits cap a size at 65535, so the product of two sizes, at most 4294836225, fits even
    // in 32 bits.
    return c.take(global(label, ":\tdc.w\t$")) && c.hex_line(value, 4, true);
}

bool block(Cursor& c, std::string_view base_name, ParsedBlock& b) {
    std::string label = "_";
    // The caller sets b.number beforehand. Base name "P" and number 0 give "_P0", hence
    // "_P0_HSize" and "_P0_VSize"; a skipped or repeated number therefore fails on its label.
    label.append(base_name).append(std::to_string(b.number));
    if (!size_word(c, label + "_HSize", b.width_tiles) || !size_word(c, label + "_VSize", b.height_tiles)) return false;
    if (!c.take(global(label, ":\n"))) return false;
    // Sizes $0010 and $0008 call for 128 tiles. A zero size calls for none, and the block is then
    // complete after its label.
    const std::size_t expected = std::size_t{b.width_tiles} * b.height_tiles;
    for (b.tiles = 0; b.tiles < expected; ++b.tiles)
        if (!tile(c)) return false;
    return true;
}

void blocks(Cursor& c, std::string_view base_name, int first_number, ParsedOutput& out) {
    out.empty_tile = empty_tile(c);
    // Text that ends before the first block is accepted with an empty list.
    for (int number = first_number; !c.at_end(); ++number) {
        ParsedBlock b;
        b.number = number;
        std::size_t start = c.offset();
        if (!block(c, base_name, b)) {
            // Blocks read before the broken one stay in out.blocks, but ok remains false.
            out.error = "block " + std::to_string(number) + " starting at byte " + std::to_string(start) +
                        " is broken near byte " + std::to_string(c.offset());
            return;
        }
        out.blocks.push_back(b);
    }
    out.ok = true;
}

}  // namespace

ParsedOutput parse_output(std::string_view text, std::string_view base_name) {
    ParsedOutput out;
    Cursor c(text);
    std::string pal = "_pal_";
    pal.append(base_name);
    // The file starts directly with ".globl" after its tab, so the line feed that global() puts in
    // front is dropped.
    if (!c.take(global(pal, ":\n").substr(1))) {
        out.error = "no palette header";
        return out;
    }
    for (int i = 0; i < 16; ++i) {
        unsigned ignored;
        // Palette words have one to three digits with letters in lower case, unlike sizes and
        // tiles. Only their form is checked.
        if (!c.take("\tdc.w\t$") || !c.hex_line(ignored, 3, false)) {
            out.error = "palette line " + std::to_string(i) + " is broken";
            return out;
        }
    }
    if (!c.take("\n")) {
        out.error = "the palette block has no end";
        return out;
    }
    blocks(c, base_name, 0, out);
    return out;
}

ParsedOutput parse_blocks(std::string_view text, std::string_view base_name, int first_number) {
    ParsedOutput out;
    Cursor c(text);
    blocks(c, base_name, first_number, out);
    return out;
}

std::string read_output(const std::string& path) {
    std::string text;
    // A file that cannot be opened and an empty one both give an empty string, so callers cannot
    // tell them apart.
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

namespace {

// The number after `key` in `text` ("Size: " gives the bytes), or -1.
long number_after(const std::string& text, const std::string& key, std::size_t from = 0) {
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos) return -1;
    // strtol skips leading blanks and gives 0 when no digits follow the key.
    return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace

std::string companions_disagree(const std::string& output, std::string_view label, bool may_be_missing) {
    const std::string text = read_output(output);
    const bool kept = output.ends_with("~");
    // Drops ".s~" or ".s": "P.s~" gives the stem "P" and is compared with "P.h~" and "P.inc~", not
    // with the current companions.
    const std::string stem = output.substr(0, output.size() - (kept ? 3 : 2));
    const std::string header = read_output(stem + ".h" + (kept ? "~" : ""));
    const std::string include = read_output(stem + ".inc" + (kept ? "~" : ""));
    // Returns before the output is parsed, so here its own form goes unchecked.
    if (header.empty() && include.empty() && may_be_missing) return {};
    const ParsedOutput parsed = parse_output(text, label);
    if (!parsed.ok) return "'" + output + "' is not whole blocks: " + parsed.error;
    const std::string l(label);
    // The two companions differ only in what stands before a name and between name and number, so
    // one loop checks both and reports the first difference.
    for (const auto& [name, companion, define, word] :
         {std::tuple{".h", header, "#define _", " "}, std::tuple{".inc", include, "\t.equ\t_", ", "}}) {
        if (companion.empty()) return std::string("no ") + name + " beside '" + output + "'";
        if (number_after(companion, "Size: ") != static_cast<long>(text.size())) {
            return std::string(name) + " gives another size than " + std::to_string(text.size()) + " bytes";
        }
        const long blocks = number_after(companion, std::string(define) + l + "_BLOCKS" + word);
        // A missing entry reads as -1, which equals no count, and so is reported as a difference
        // too.
        if (blocks != static_cast<long>(parsed.blocks.size())) {
            return std::string(name) + " gives " + std::to_string(blocks) + " blocks, the file holds " +
                   std::to_string(parsed.blocks.size());
        }
        for (const ParsedBlock& b : parsed.blocks) {
            const std::string prefix = std::string(define) + l + std::to_string(b.number);
            if (number_after(companion, prefix + "_WIDTH" + word) != static_cast<long>(b.width_tiles) ||
                number_after(companion, prefix + "_HEIGHT" + word) != static_cast<long>(b.height_tiles)) {
                return std::string(name) + " gives block " + std::to_string(b.number) + " another size";
            }
        }
    }
    return {};
}

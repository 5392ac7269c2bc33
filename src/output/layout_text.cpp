// The name table's and the pieces table's text.
#include "output/layout_text.h"

#include <algorithm>

namespace veltrin {

namespace {

// Writes the two tables as assembler text and reads the name table back. append_name_table,
// name_table_bytes and read_name_table share one exact format: the label, lines of at most
// kMapWordsPerLine words that also break at each row's end, four-digit words and the separator. A
// change to that format has to be made in all three, because the writer fills room measured by the
// second and the reader refuses any difference. The pieces table is only written here, with
// numbers as short as they come.
constexpr std::string_view kWords = "\tdc.w\t";
constexpr std::string_view kSeparator = "\n* --------------------------\n";
constexpr char kDigits[] = "0123456789ABCDEF";

// "%X": at least one digit, no leading zeros.
void append_number(std::string& out, uint32_t value, AsmSyntax syntax) {
    out += hex_prefix(syntax);
    char digits[8];
    int n = 0;
    do {
        // Digits come out lowest first, so 2A is stored as "A2" and turned round below; 0 still
        // gives one digit.
        digits[n++] = kDigits[value & 15];
        value >>= 4;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

// Lower-case digits are refused, since the writer only makes upper-case ones.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void append_name_table(std::string& out, std::string_view base_name, uint16_t block, std::span<const uint16_t> entries,
                       uint32_t columns, AsmSyntax syntax) {
    const std::size_t start = out.size();
    const std::size_t bytes = name_table_bytes(base_name, block, entries.size(), columns, syntax);
    append_global(out, base_name, block, "_Map");
    out += '\n';
    // The words straight into their room: a 4096 x 4096 map is 262,144 of them.
    const std::size_t words_at = out.size();
    // `bytes` counts the label already appended, hence `start` and not `words_at`. The loop writes
    // through a bare pointer, so the measured size must never be less than what it writes.
    out.resize(start + bytes);
    char* p = out.data() + words_at;
    const std::string_view prefix = hex_prefix(syntax);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t column = columns == 0 ? 0 : i % columns;
        const std::string_view before = column % kMapWordsPerLine == 0 ? kWords : std::string_view(",");
        p = std::copy(before.begin(), before.end(), p);
        p = std::copy(prefix.begin(), prefix.end(), p);
        const uint16_t entry = entries[i];
        // Highest digit first: 2A5F gives 2, A, 5 and F at shifts 12, 8, 4 and 0.
        for (int shift = 12; shift >= 0; shift -= 4) *p++ = kDigits[entry >> shift & 15];
        if (column + 1 == columns || (column + 1) % kMapWordsPerLine == 0 || i + 1 == entries.size()) *p++ = '\n';
    }
    p = std::copy(kSeparator.begin(), kSeparator.end(), p);
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::size_t name_table_bytes(std::string_view base_name, uint16_t block, std::size_t entries, uint32_t columns,
                             AsmSyntax syntax) {
    std::string head;
    append_global(head, base_name, block, "_Map");
    if (columns == 0) columns = 1;
    // `rest` is a last row that is not full; it takes lines of its own.
    const std::size_t rows = entries / columns, rest = entries % columns;
    // Rounds up: one word more than kMapWordsPerLine takes a second line.
    const auto lines = [](std::size_t words) { return (words + kMapWordsPerLine - 1) / kMapWordsPerLine; };
    // Each word counts one character before it, so a line adds the other five of "\tdc.w\t" and
    // its line feed. Three words on one line with a one-character prefix make 3 * 6 + 6 = 24.
    const std::size_t line_count = rows * lines(columns) + lines(rest);
    // Each word is its prefix and four digits, with a comma or a line start before it.
    return head.size() + 1 + entries * (hex_prefix(syntax).size() + 4 + 1) + line_count * (kWords.size() - 1 + 1) +
           kSeparator.size();
}

// Returns how many characters the table takes, or 0 when anything differs; `entries` may then hold
// the words read up to that point.
std::size_t read_name_table(std::string_view text, std::string_view base_name, uint16_t block, std::size_t count,
                            uint32_t columns, AsmSyntax syntax, std::vector<uint16_t>& entries) {
    entries.clear();
    std::string head;
    append_global(head, base_name, block, "_Map");
    head += '\n';
    // Zero columns are refused before the loop divides by them.
    if (!text.starts_with(head) || columns == 0) return 0;
    const std::string_view prefix = hex_prefix(syntax);
    std::size_t at = head.size();
    entries.reserve(count);
    // Each word with what stands before it: the line start or a comma, and
    // the line feed after the last of a line; the text made again from the
    // words would differ where these differ.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t column = i % columns;
        const std::string_view before = column % kMapWordsPerLine == 0 ? kWords : std::string_view(",");
        // The second comparison runs only after the first has matched, which keeps its start
        // within the text; substr throws beyond the end.
        if (text.substr(at, before.size()) != before || text.substr(at + before.size(), prefix.size()) != prefix) return 0;
        at += before.size() + prefix.size();
        if (text.size() < at + 4) return 0;
        unsigned entry = 0;
        for (int d = 0; d < 4; ++d) {
            const int value = digit_value(text[at + d]);
            if (value < 0) return 0;
            entry = entry << 4 | static_cast<unsigned>(value);
        }
        at += 4;
        entries.push_back(static_cast<uint16_t>(entry));
        // The same three line ends as in append_name_table: end of row, full line, last word.
        if (column + 1 == columns || (column + 1) % kMapWordsPerLine == 0 || i + 1 == count) {
            if (at >= text.size() || text[at] != '\n') return 0;
            ++at;
        }
    }
    if (text.substr(at, kSeparator.size()) != kSeparator) return 0;
    return at + kSeparator.size();
}

void append_pieces_table(std::string& out, std::string_view base_name, uint16_t block,
                         const std::vector<SpritePiece>& pieces, uint64_t first_tile, AsmSyntax syntax) {
    append_global(out, base_name, block, "_Pieces");
    out += '\n';
    out += kWords;
    // The number of pieces comes first, on a line of its own, so 10 pieces start the table with A.
    append_number(out, static_cast<uint32_t>(pieces.size()), syntax);
    out += '\n';
    for (const SpritePiece& piece : pieces) {
        out += kWords;
        append_number(out, piece.x, syntax);
        out += ',';
        append_number(out, piece.y, syntax);
        out += ',';
        append_number(out, piece.size_code(), syntax);
        out += ',';
        // The piece's tile counts from the block's start; adding `first_tile` makes it count from
        // the file's. lay_out_pieces marks a block whose last sum reaches 65536 as not fitting.
        append_number(out, static_cast<uint32_t>(first_tile + piece.tile), syntax);
        out += '\n';
    }
    out += kSeparator;
}

}  // namespace veltrin

// Assembler source text, byte for byte: lowercase palette digits, uppercase
// size words and pixel digits, decimal block numbers, no padding anywhere.
#include "output/asm_source.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltrin {

namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Hexadecimal without leading zeros, at least one digit ("%0.1X").
void append_hex(std::string& out, unsigned value) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kUpperDigits[value & 15];
        value >>= 4;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

// Unsigned, so blocks 32768 to 65535 still make labels an assembler takes.
void append_block_number(std::string& out, uint16_t block) { out += std::to_string(block); }

void append_label(std::string& out, std::string_view base_name, uint16_t block, std::string_view suffix) {
    out += '_';
    out += base_name;
    append_block_number(out, block);
    out += suffix;
}


#if !defined(__SSE2__)
// Two pixel digits per byte value, high nibble first.
struct DigitPairs {
    char pair[256][2];
    constexpr DigitPairs() : pair{} {
        for (int v = 0; v < 256; ++v) {
            pair[v][0] = kUpperDigits[v >> 4];
            pair[v][1] = kUpperDigits[v & 15];
        }
    }
};
constexpr DigitPairs kDigitPairs;
#endif

constexpr std::string_view kRowStart = "\tdc.l\t$";
constexpr std::string_view kGnuRowStart = "\tdc.l\t0x";
constexpr std::string_view kTileEnd = "\n* --------------------------\n";

}  // namespace

void append_global(std::string& out, std::string_view base_name, uint16_t block, std::string_view suffix) {
    out += "\n\t.globl ";
    append_label(out, base_name, block, suffix);
    out += "\n\n";
    append_label(out, base_name, block, suffix);
    out += ':';
}

void append_palette_header(std::string& out, std::string_view base_name) {
    out += "\t.globl _pal_";
    out += base_name;
    out += "\n\n_pal_";
    out += base_name;
    out += ":\n";
}

void append_colour_line(std::string& out, unsigned blue4, unsigned green4, unsigned red4, AsmSyntax syntax) {
    out += "\tdc.w\t";
    out += hex_prefix(syntax);
    out += kLowerDigits[blue4 & 15];
    out += kLowerDigits[green4 & 15];
    out += kLowerDigits[red4 & 15];
    out += '\n';
}

void append_palette_end(std::string& out) { out += '\n'; }

void append_palette_block(std::string& out, std::string_view base_name, const std::array<PaletteEntry, 16>& palette,
                          AsmSyntax syntax) {
    append_palette_header(out, base_name);
    for (const PaletteEntry& entry : palette) {
        append_colour_line(out, entry.blue >> 4, entry.green >> 4, entry.red >> 4, syntax);
    }
    append_palette_end(out);
}

void append_empty_tile_block(std::string& out, AsmSyntax syntax) {
    // Weak for GNU as: each "-f" file keeps its 32 zero bytes where they are,
    // and the linker takes one of them for the name instead of refusing two.
    out += syntax == AsmSyntax::kGnu ? "\n\t.weak _Empty_Tile\n\n_Empty_Tile:\n" : "\n\t.globl _Empty_Tile\n\n_Empty_Tile:\n";
    const std::string_view row_start = syntax == AsmSyntax::kGnu ? kGnuRowStart : kRowStart;
    for (int row = 0; row < 8; ++row) {
        out += row_start;
        out += "00000000\n";
    }
    out += "\n* --------------------------\n";
}

void append_block_header(std::string& out, std::string_view base_name, uint16_t block, uint16_t width_tiles,
                         uint16_t height_tiles, AsmSyntax syntax) {
    append_global(out, base_name, block, "_HSize");
    out += "\tdc.w\t";
    out += hex_prefix(syntax);
    append_hex(out, width_tiles);
    out += '\n';
    append_global(out, base_name, block, "_VSize");
    out += "\tdc.w\t";
    out += hex_prefix(syntax);
    append_hex(out, height_tiles);
    out += '\n';
    append_global(out, base_name, block, "");
    out += '\n';
}

void append_tile_text(std::string& out, const std::array<uint32_t, 8>& rows, AsmSyntax syntax) {
    std::size_t at = out.size();
    out.resize(at + tile_text_bytes(syntax));
    put_tile_text(out.data() + at, rows, syntax);
}

namespace {

#if defined(__SSE2__)
// The sixteen pixel digits of two rows in one register, the first row's in
// bytes 0 to 7 and the second's in 8 to 15. `pairs` holds the rows' four
// bytes each (the second row's in bytes 4 to 7), two pixels a byte, left
// pixel first and in the high nibble; they are split into their nibbles and
// interleaved, one pixel a byte, and those become "0"-"9" and "A"-"F".
inline __m128i two_rows_digits(__m128i pairs) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(pairs, 4), nibble);
    const __m128i pixels = _mm_unpacklo_epi8(high, _mm_and_si128(pairs, nibble));
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(pixels, nine), _mm_set1_epi8('A' - '9' - 1));
    return _mm_add_epi8(_mm_add_epi8(pixels, _mm_set1_epi8('0')), letters);
}

// A row's text is exactly 16 bytes: the row start, eight digits and the line
// feed, built in one register; each row's eight digits are moved alone into
// place after the row start.
inline char* put_two_rows_text(char* p, __m128i pairs) {
    static_assert(kRowStart.size() == 7);
    const __m128i frame = _mm_setr_epi8('\t', 'd', 'c', '.', 'l', '\t', '$', 0, 0, 0, 0, 0, 0, 0, 0, '\n');
    const __m128i digits = two_rows_digits(pairs);
    const __m128i first = _mm_move_epi64(digits);
    const __m128i second = _mm_unpackhi_epi64(digits, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_slli_si128(first, 7), frame));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_or_si128(_mm_slli_si128(second, 7), frame));
    return p + 32;
}

// GNU as's row is 17 bytes: the 8-byte row start and the eight digits fill
// one register, the line feed follows.
inline char* put_two_gnu_rows_text(char* p, __m128i pairs) {
    static_assert(kGnuRowStart.size() == 8);
    const __m128i start = _mm_setr_epi8('\t', 'd', 'c', '.', 'l', '\t', '0', 'x', 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i digits = two_rows_digits(pairs);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi64(start, digits));
    p[16] = '\n';
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 17), _mm_unpackhi_epi64(_mm_slli_si128(start, 8), digits));
    p[33] = '\n';
    return p + 34;
}

inline char* put_rows_text(char* p, __m128i pairs, AsmSyntax syntax) {
    return syntax == AsmSyntax::kGnu ? put_two_gnu_rows_text(p, pairs) : put_two_rows_text(p, pairs);
}

__m128i two_rows(uint32_t first, uint32_t second) {
    const uint64_t both = uint64_t{second} << 32 | first;
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&both));
}
#endif

}  // namespace

char* put_tile_text(char* p, const std::array<uint32_t, 8>& rows) { return put_tile_text(p, rows, AsmSyntax::kMotorola); }

char* put_tile_text(char* p, const std::array<uint32_t, 8>& rows, AsmSyntax syntax) {
#if defined(__SSE2__)
    for (int r = 0; r < 8; r += 2) {
        p = put_rows_text(p, two_rows(__builtin_bswap32(rows[r]), __builtin_bswap32(rows[r + 1])), syntax);
    }
#else
    const std::string_view row_start = syntax == AsmSyntax::kGnu ? kGnuRowStart : kRowStart;
    for (uint32_t row : rows) {
        std::memcpy(p, row_start.data(), row_start.size());
        p += row_start.size();
        for (int shift = 24; shift >= 0; shift -= 8) {
            std::memcpy(p, kDigitPairs.pair[(row >> shift) & 0xFF], 2);
            p += 2;
        }
        *p++ = '\n';
    }
#endif
    std::memcpy(p, kTileEnd.data(), kTileEnd.size());
    return p + kTileEnd.size();
}

char* put_tile_text(char* p, const uint8_t* first, std::ptrdiff_t stride, bool odd) {
    return put_tile_text(p, first, stride, odd, AsmSyntax::kMotorola);
}

char* put_tile_text(char* p, const uint8_t* first, std::ptrdiff_t stride, bool odd, AsmSyntax syntax) {
#if defined(__SSE2__)
    // x86 is little-endian: byte i of the row is bits 8i to 8i + 7 of `bytes`.
    auto row = [odd](const uint8_t* at) {
        uint64_t bytes;
        std::memcpy(&bytes, at, 8);
        // A tile a pixel later: each byte takes its own low nibble up and the
        // next byte's high nibble down.
        if (odd) bytes = (bytes << 4 & 0xF0F0F0F0) | (bytes >> 12 & 0x0F0F0F0F);
        return static_cast<uint32_t>(bytes);
    };
    for (int r = 0; r < 8; r += 2, first += 2 * stride) {
        p = put_rows_text(p, two_rows(row(first), row(first + stride)), syntax);
    }
    std::memcpy(p, kTileEnd.data(), kTileEnd.size());
    return p + kTileEnd.size();
#else
    std::array<uint32_t, 8> rows{};
    for (int r = 0; r < 8; ++r, first += stride) {
        uint64_t bits = 0;
        for (int i = 0; i < 5; ++i) bits = bits << 8 | first[i];
        rows[r] = static_cast<uint32_t>(bits >> (odd ? 4 : 8));
    }
    return put_tile_text(p, rows, syntax);
#endif
}

}  // namespace veltrin

// The PNG reader: libspng decodes, row by row, into the 4-bit BMP the picture
// amounts to; what it refuses is told with the command that mends it.
#include "picture/png_picture.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "picture/picture_hints.h"
#include "picture/picture_loader.h"

namespace veltrin {

namespace {

// Turns an indexed, non-interlaced PNG into an in-memory 4-bit BMP, so that the picture loader can
// treat both formats alike. read_png_picture pulls the compressed bytes through read_source,
// checks the header, then decodes row by row into the new BMP, with pack_row converting depths
// other than 4. Facts gathered on the way stay in the PictureRead even after a refusal, for
// png_information_screen and png_verdict_text to show. On success the BMP replaces the PNG's bytes
// in the same PictureRead, so the decoder must not be asked for more after that.
constexpr uint8_t kIndexed = 3;
// The BMP made of a PNG: the two records' 54 bytes, 16 palette entries, then the rows.
constexpr uint32_t kPixelsAt = kHeaderBytes + 16 * 4;

// Deleter for the unique_ptr that owns the decoder, so each early return in read_png_picture frees
// the context.
struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// The file's bytes handed to libspng a piece at a time; the pages it has
// read are given back as it goes, so the compressed file and the pixels
// made of it are not both held whole.
struct Source {
    // Borrowed, not owned: it points at the PictureRead's own block, which must stay in place
    // until the last row is decoded.
    FileBytes* block;
    std::size_t size;
    std::size_t at = 0;
    // Bytes before this offset are already discarded and must not be read again; it moves in whole
    // MiB.
    std::size_t given_back = 0;
};

// Stream callback for libspng: it either copies exactly the length asked for and returns 0, or
// copies nothing and reports the end of the file, which damage() words as a PNG cut short.
int read_source(spng_ctx*, void* user, void* dest, std::size_t length) {
    Source& source = *static_cast<Source*>(user);
    // Compared with what remains, because at never passes size and the subtraction cannot wrap,
    // whereas at + length could.
    if (length > source.size - source.at) return SPNG_IO_EOF;
    std::memcpy(dest, source.block->data() + source.at, length);
    source.at += length;
    constexpr std::size_t kGiveBack = std::size_t{1} << 20;
    // Waits until two MiB are behind, then keeps the last whole one. With given_back 0 and at 2.5
    // MiB, until is 2 - 1 = 1 MiB, so the first MiB goes and reading continues well past the
    // discarded part.
    if (source.at >= source.given_back + 2 * kGiveBack) {
        const std::size_t until = source.at / kGiveBack * kGiveBack - kGiveBack;
        source.block->discard(source.given_back, until);
        source.given_back = until;
    }
    return 0;
}

// Gives the words in mid-sentence form; the refusal picks "a" or "an" by them, and the information
// screen raises their first letter.
std::string colour_type_words(uint8_t colour_type) {
    switch (colour_type) {
        case 0: return "greyscale";
        case 2: return "RGB";
        case 3: return "indexed";
        case 4: return "greyscale and alpha";
        case 6: return "RGBA";
        default: return "colour type " + std::to_string(colour_type);
    }
}

// Samples per pixel, which multiply the bit depth on the information screen; greyscale, indexed
// and unknown types count as one.
uint32_t channels_of(uint8_t colour_type) {
    switch (colour_type) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// What a failed decoding says: the file ends early, or its bytes are wrong.
std::string damage(const std::string& name, int error) {
    // The first code comes from read_source when the file runs out, the second from libspng when
    // the image data holds too little for the rows.
    if (error == SPNG_IO_EOF || error == SPNG_EIDAT_TOO_SHORT) {
        return "'" + name + "' is a PNG cut short: it ends before its last row";
    }
    return "'" + name + "' is a damaged PNG (libspng: " + spng_strerror(error) + ")";
}

// One decoded row of 1, 2 or 8 bits an index as the BMP row's nibbles;
// `used` gathers the indices, `first_over_15` the first pixel of 16 or more
// (x, y, index).
void pack_row(const uint8_t* in, uint8_t* out, uint32_t width, uint8_t depth, uint32_t row,
              std::array<bool, 256>& used, std::array<uint32_t, 3>& first_over_15, bool& over_15) {
    // Nibbles are ORed into out, so the row must start zeroed. The loop goes on after an index
    // over 15, because the refusal needs used to cover the whole picture.
    for (uint32_t x = 0; x < width; ++x) {
        unsigned index;
        if (depth == 8) {
            index = in[x];
        } else {
            // PNG packs the leftmost pixel in the highest bits. At depth 2, x = 5 is the second
            // pixel of byte 1: the shift is 8 - 2 * 2 = 4 and the mask 3, which takes bits 5 and
            // 4.
            const uint32_t per_byte = 8u / depth;
            const unsigned shift = 8u - depth * (x % per_byte + 1);
            index = (in[x / per_byte] >> shift) & ((1u << depth) - 1);
        }
        // Marked before an index over 15 is replaced by 0, so the count of entries sees the real
        // index.
        used[index] = true;
        if (index > 15) {
            if (!over_15) first_over_15 = {x, row, index};
            over_15 = true;
            // A larger index would spill out of its nibble into the neighbouring pixel.
            index = 0;
        }
        out[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
}

}  // namespace

// Fewer than 8 bytes is no PNG; the length is tested first so that memcmp does not read past the
// end.
bool is_png(std::span<const uint8_t> first_bytes) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return first_bytes.size() >= 8 && std::memcmp(first_bytes.data(), kSignature, 8) == 0;
}

// Sets read.status on each return. A refusal gives exactly one line, a file that could not be read
// gives none and moves its outcome to read.unreadable, and a converted picture gives zero or one
// note with kConvertible.
std::vector<std::string> read_png_picture(const std::string& name, PictureRead& read) {
    PngFacts& facts = read.png.emplace();
    // Drops the file's bytes along with setting the status. The line is built before this body
    // runs, so a caller may still quote read.bytes.size in it.
    const auto refuse = [&](HeaderStatus status, std::string line) {
        read.status = status;
        read.bytes = {};
        return std::vector<std::string>{std::move(line)};
    };
    if (read.bytes.outcome.failed()) {
        read.status = HeaderStatus::kCannotOpen;
        read.unreadable = std::move(read.bytes.outcome);
        read.bytes = {};
        return {};
    }
    const std::unique_ptr<spng_ctx, ContextFree> owned(spng_ctx_new(0));
    spng_ctx* const ctx = owned.get();
    if (ctx == nullptr) throw std::bad_alloc();
    // Text and colour-profile chunks inflate to at most 16 MiB each, 64 MiB in all.
    spng_set_chunk_limits(ctx, std::size_t{16} << 20, std::size_t{64} << 20);
    Source source{&read.bytes.block, read.bytes.size};
    spng_set_png_stream(ctx, read_source, &source);

    spng_ihdr ihdr{};
    if (int error = spng_get_ihdr(ctx, &ihdr); error != 0) {
        // Interlaced pictures share the status kCompressed; this flag is what lets
        // png_verdict_text tell the two apart.
        facts.damaged = true;
        return refuse(HeaderStatus::kCompressed, damage(name, error));
    }
    facts.header_read = true;
    facts.width = ihdr.width;
    facts.height = ihdr.height;
    facts.bit_depth = ihdr.bit_depth;
    facts.colour_type = ihdr.color_type;
    facts.interlace = ihdr.interlace_method;
    spng_plte plte{};
    if (spng_get_plte(ctx, &plte) == 0) facts.palette_entries = plte.n_entries;
    spng_trns trns{};
    const bool has_trns = spng_get_trns(ctx, &trns) == 0 && ihdr.color_type == kIndexed;
    std::vector<unsigned> see_through;  // entries 1 to 15 of an alpha below 255
    bool entry_0_opaque = true;
    if (has_trns) {
        // Alphas of 0, 255 and 128 count two see-through entries, clear entry_0_opaque and list
        // only entry 2. Entries from 16 up are counted for the information screen but not listed,
        // since a picture that uses them is refused later.
        for (uint32_t i = 0; i < trns.n_type3_entries && i < facts.palette_entries; ++i) {
            if (trns.type3_alpha[i] == 255) continue;
            ++facts.see_through_entries;
            if (i == 0) entry_0_opaque = false;
            else if (i < 16) see_through.push_back(i);
        }
    }

    const std::string lead = "'" + name + "' is ";
    // The checks on side, colour type, interlacing and unpacked size all come before the BMP is
    // allocated, so a refused header costs no pixel memory.
    if (ihdr.width > kMaxPictureSide || ihdr.height > kMaxPictureSide) {
        return refuse(HeaderStatus::kTooBig, too_big_line(name, ihdr.width, ihdr.height));
    }
    if (ihdr.color_type != kIndexed) {
        const std::string kind = colour_type_words(ihdr.color_type);
        return refuse(HeaderStatus::kNot16Colours,
                      lead + (kind == "RGB" || kind == "RGBA" ? "an " : "a ") + kind + " PNG of " +
                          std::to_string(ihdr.bit_depth) +
                          " bits a channel; veltrin needs an indexed PNG (or a 4-bit BMP) of 16 colours. To make " +
                          kFirstUseWords + ": " + first_use_command(name));
    }
    if (ihdr.interlace_method != 0) {
        return refuse(HeaderStatus::kCompressed,
                      lead + "an interlaced PNG (Adam7); veltrin reads PNGs stored row by row. To write it so, "
                             "palette and pixels as they are: " +
                          rewrite_command(name));
    }
    // BMP rows are padded to 4 bytes: a width of 5 needs 20 bits and gets 4 bytes. The 64-bit
    // arithmetic keeps width * 4 from wrapping.
    const uint64_t row_bytes = (uint64_t{ihdr.width} * 4 + 31) / 32 * 4;
    const uint64_t pixel_bytes = row_bytes * ihdr.height;
    if (pixel_bytes > kUnpackCheckedFrom && pixel_bytes > kMaxUnpackRatio * read.bytes.size) {
        return refuse(HeaderStatus::kTooBig,
                      lead + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) + " pixels (" +
                          std::to_string(pixel_bytes >> 20) + " MiB at 4 bits) in " +
                          std::to_string(read.bytes.size) + " bytes, more than " + std::to_string(kMaxUnpackRatio) +
                          " times its size: refused as a decompression bomb");
    }

    // The decoded rows land straight in the BMP: 4-bit rows as they are,
    // the other depths through one row of their own.
    ZeroedBytes bmp(kPixelsAt + pixel_bytes + kFileSlack);
    // BMP stores blue, green, red and a fourth byte, left at 0 here. Entries past the PNG's
    // palette stay black.
    for (uint32_t i = 0; i < 16 && i < plte.n_entries; ++i) {
        uint8_t* entry = bmp.data() + kHeaderBytes + 4 * i;
        entry[0] = plte.entries[i].blue;
        entry[1] = plte.entries[i].green;
        entry[2] = plte.entries[i].red;
    }
    // Progressive mode with no buffer only starts the decoding; the rows are fetched one at a time
    // below. SPNG_FMT_PNG keeps the file's own depth, so palette indices arrive instead of
    // colours.
    if (int error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE); error != 0) {
        facts.damaged = true;
        return refuse(HeaderStatus::kCompressed, damage(name, error));
    }
    std::size_t image_size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_PNG, &image_size);
    const std::size_t row_length = image_size / ihdr.height;
    std::vector<uint8_t> row(ihdr.bit_depth == 4 ? 0 : row_length);
    std::array<bool, 256> used{};
    std::array<uint32_t, 3> first_over_15{};
    bool over_15 = false;
    // libspng returns SPNG_EOI together with the last row, so that code is no failure: the row is
    // still finished below, and only then does the loop end.
    for (int error = 0; error != SPNG_EOI;) {
        spng_row_info info{};
        error = spng_get_row_info(ctx, &info);
        if (error == SPNG_EOI) break;
        uint8_t* const out = bmp.data() + kPixelsAt + uint64_t{info.row_num} * row_bytes;
        if (error == 0) error = spng_decode_row(ctx, ihdr.bit_depth == 4 ? out : row.data(), row_length);
        if (error != 0 && error != SPNG_EOI) {
            facts.damaged = true;
            return refuse(HeaderStatus::kCompressed, damage(name, error));
        }
        // A 4-bit PNG row already has the BMP's layout, left pixel in the high nibble, and cannot
        // hold an index over 15, so it skips pack_row and leaves used empty.
        if (ihdr.bit_depth == 4) {
            // The low nibble after an odd width's last pixel is no pixel: 0, as BMP writers leave it.
            if (ihdr.width % 2 != 0) out[ihdr.width / 2] &= 0xF0;
            continue;
        }
        pack_row(row.data(), out, ihdr.width, ihdr.bit_depth, info.row_num, used, first_over_15, over_15);
    }
    if (over_15) {
        unsigned count = 0;  // the entries used, 0 counted always
        // Entry 0 counts even when unused, because the suggested command keeps it. Pixels of
        // entries 3, 7 and 200 give 4, which fits in 16, so the palette-keeping command is
        // offered.
        for (unsigned i = 0; i < 256; ++i) count += used[i] || i == 0;
        return refuse(HeaderStatus::kNot16Colours,
                      lead + "an indexed PNG whose pixel " + std::to_string(first_over_15[0]) + "," +
                          std::to_string(first_over_15[1]) + " (from the top left) is palette entry " +
                          std::to_string(first_over_15[2]) +
                          "; veltrin takes entries 0 to 15, the console's 16 colours. " +
                          (count <= 16 ? "To make " + std::string(kKeepPaletteWords) + " (" + std::to_string(count) +
                                             " here): " + keep_palette_command(name)
                                       : "To keep entries 0 to 15 in their order, each other pixel taking the "
                                         "nearest of them: " +
                                             first_16_command(name)));
    }

    // The records of the BMP made: 40-byte header, top-down, 4 bits.
    read.file = {0x4D42, static_cast<uint32_t>(kPixelsAt + pixel_bytes), 0, 0, kPixelsAt};
    read.info = {};
    read.info.biSize = kInfoHeaderBytes;
    read.info.biWidth = ihdr.width;
    // A negative height marks the rows as top-down, the order PNG delivers them in; a height of
    // 200 is stored as 4294967096, its 32-bit two's complement.
    read.info.biHeight = static_cast<uint32_t>(-static_cast<int64_t>(ihdr.height));
    read.info.biPlanes = 1;
    read.info.biBitCount = 4;
    read.info.biSizeImage = static_cast<uint32_t>(pixel_bytes);
    read.info.biClrUsed = std::min<uint32_t>(plte.n_entries, 16);
    read.status = HeaderStatus::kConvertible;
    // Replaces the PNG's block, which source still points at, with the BMP. The size leaves out
    // the slack allocated after the last row.
    read.bytes = {FileBytes(std::move(bmp)), static_cast<std::size_t>(kPixelsAt + pixel_bytes), {}};

    // An entry no pixel uses is see-through harmlessly.
    if (!see_through.empty()) {
        // Counts on the BMP just made, so file, info and bytes must all be set by now.
        const uint16_t in_use = used_colours(read.bytes.bytes(), read.file, read.info);
        std::erase_if(see_through, [&](unsigned entry) { return (in_use >> entry & 1u) == 0; });
    }
    std::vector<std::string> notes;
    if (!see_through.empty()) {
        const bool one = see_through.size() == 1;
        std::string list;
        for (std::size_t k = 0; k < see_through.size(); ++k) {
            // Entries 2, 5 and 9 become "2, 5 and 9".
            if (k > 0) list += k + 1 == see_through.size() ? " and " : ", ";
            list += std::to_string(see_through[k]);
        }
        notes.push_back("'" + name + "' makes palette entr" + (one ? "y " : "ies ") + list +
                        " see-through (its tRNS chunk), but on the console only entry 0 is: " +
                        (one ? "its pixels show its colour" : "their pixels show their colours") +
                        ". To make " + (one ? "it" : "them") + " entry 0" +
                        (entry_0_opaque ? ", entry 0's colour in its place" : "") + ": " +
                        transparent_to_0_command(name, see_through, entry_0_opaque));
    }
    return notes;
}

std::string png_information_screen(const std::string& name, const PngFacts& facts, bool utf8) {
    auto number = [](uint64_t value) { return std::to_string(value); };
    std::string text = "\nFILE: " + name;
    text += separator_line(utf8);
    // Without a header the other facts were not filled in, so the screen stops after this line.
    if (!facts.header_read) {
        text += "\nType de PNG: unreadable header";
        text += separator_line(utf8);
        return text;
    }
    std::string type = colour_type_words(facts.colour_type);
    // Raises only a lowercase first letter: "indexed" becomes "Indexed", while "RGB" stays as it
    // is.
    type[0] = static_cast<char>(type[0] - ('a' <= type[0] && type[0] <= 'z' ? 'a' - 'A' : 0));
    text += "\nType de PNG: " + type + " (colour type " + number(facts.colour_type) + ")";
    text += facts.interlace == 0 ? std::string("\nInterlace : None")
                                 : facts.interlace == 1 ? std::string("\nInterlace : Adam7")
                                                        : "\nInterlace : " + number(facts.interlace);
    text += "\nPalette entries: " + (facts.palette_entries == 0 ? std::string("none") : number(facts.palette_entries));
    if (facts.see_through_entries > 0) text += " (" + number(facts.see_through_entries) + " see-through)";
    text += "\nWidth : " + number(facts.width);
    text += "\nHeight : " + number(facts.height);
    // RGBA at 8 bits a channel shows 32 here, with "(8 a channel)" added below.
    text += "\nBits per pixel: " + number(uint32_t{facts.bit_depth} * channels_of(facts.colour_type));
    if (channels_of(facts.colour_type) > 1) text += " (" + number(facts.bit_depth) + " a channel)";
    text += separator_line(utf8);
    return text;
}

std::string png_verdict_text(HeaderStatus status, const PngFacts& facts) {
    switch (status) {
        case HeaderStatus::kConvertible: return "\n\tProceeding to Convert";
        case HeaderStatus::kTooBig: return "\n\tPNG too big...";
        case HeaderStatus::kNot16Colours: return "\n\tPNG must be indexed, in 16 colors.";
        case HeaderStatus::kCompressed: return facts.damaged ? "\n\tPNG damaged." : "\n\tPNG interlaced.";
        // Leaves the switch for the abort text below, which also serves a status outside the
        // listed ones.
        case HeaderStatus::kCannotOpen: break;
    }
    return "\n\t* OOOPS *\n\t* ABORT *";
}

}  // namespace veltrin

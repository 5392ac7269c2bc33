// Reading and judging the picture's headers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "memory/file_bytes.h"
#include "picture/bmp_headers.h"
#include "sys/expected.h"

namespace veltrin {

// The verdict on a picture's headers.
enum class HeaderStatus {
    kConvertible = -1,
    kTooBig = 1,
    kNot16Colours = 2,  // not 4 bits per pixel
    kCompressed = 3,
    kCannotOpen = 4,  // the file could not be opened or read
};

// The largest side, in pixels, whose whole tiles 16-bit coordinates can hold.
inline constexpr uint32_t kMaxPictureSide = 65528;

// The picture file's bytes, read once by read_picture_header for the
// loader: the header and the pixels come from the same reading, so a pipe
// or a file changed meanwhile cannot mix two. A regular file that we may
// take a read lease on is mapped, not read (no clearing, no copy): another
// program that then writes or truncates it waits until the block has
// become a copy of our own (see FileMap). Others, pipes and FIFOs among
// them, are read into fresh memory.
struct PictureFile {
    FileBytes block;
    std::size_t size = 0;
    // The read failed part way: the loader's error. The verdict came from
    // the bytes before it.
    Outcome outcome;
    std::span<const uint8_t> bytes() const { return {block.data(), size}; }
};

// What a PNG's own chunks say, for its information screen and verdict.
struct PngFacts {
    bool header_read = false;  // IHDR was read: the fields below are the file's
    uint32_t width = 0, height = 0;
    uint8_t bit_depth = 0;    // bits a sample (an index, for colour type 3)
    uint8_t colour_type = 0;  // 0 greyscale, 2 RGB, 3 indexed, 4 greyscale + alpha, 6 RGBA
    uint8_t interlace = 0;    // 0 none, 1 Adam7
    uint32_t palette_entries = 0;  // PLTE's
    uint32_t see_through_entries = 0;  // tRNS entries of an alpha below 255
    bool damaged = false;     // refused because its bytes could not be decoded
};

// What the header reader found: the verdict, the two records, and for a
// convertible picture the whole file. A PNG comes as the 4-bit BMP it
// amounts to (its records describe that, its bytes are that), with its own
// facts in `png`.
struct PictureRead {
    HeaderStatus status = HeaderStatus::kCannotOpen;
    Outcome unreadable;  // why a kCannotOpen file could not be opened or read
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    std::array<PaletteEntry, 16> palette{};  // a convertible picture's, read once here
    PictureFile bytes;
    std::optional<PngFacts> png;
    // What the console will make of a convertible picture that its reader
    // alone can tell (a PNG's see-through entry other than 0): said with the
    // other picture notes, which VELTRIN_NOTES=0 silences.
    std::vector<std::string> console_notes;
};

// The verdict on already decoded records.
HeaderStatus judge_picture_header(const BITMAPINFOHEADER& info);

// Opens `name`, fills the two records from its first 54 bytes and judges
// them; prints nothing. For a convertible picture it goes on to read the
// whole file (a refused one is read no further). A file that cannot be
// opened or read leaves the records zero and gives kCannotOpen, with the
// reason in `unreadable`. A refused picture, or an accepted
// one whose first bytes say it is no Windows BMP, gets a line that says what
// the file is and how to make a picture veltrin takes.
Report<PictureRead> read_picture_header(const std::string& name);

// The line for a picture over kMaxPictureSide a side.
std::string too_big_line(const std::string& name, uint32_t width, uint32_t height);

// That line, from the file's first bytes and the decoded records; empty when
// there is nothing to say.
std::string explain_picture(const std::string& name, std::span<const uint8_t> first_bytes,
                            const BITMAPINFOHEADER& info, HeaderStatus status);

}  // namespace veltrin

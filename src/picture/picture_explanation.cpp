// What a refused or odd picture really is, told from its first bytes, and a
// command that turns it into a picture veltrin takes.
#include <cstring>
#include <string_view>

#include "picture/base_name.h"
#include "picture/picture_header.h"

namespace veltrin {

namespace {

bool starts_with(std::span<const uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// The name as a shell word: quoted when it holds anything but the plain characters.
std::string shell_word(const std::string& text) {
    bool plain = !text.empty();
    for (unsigned char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::strchr("_./-+,:=@%", c) != nullptr;
        if (!ok) plain = false;
    }
    if (plain && text[0] != '-') return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Where the suggested command writes: beside the picture, "-16.bmp" after its
// base name when it already ends in ".bmp" (so the original is kept), else ".bmp".
std::string converted_name(const std::string& name) {
    const std::string stem = derive_base_name(name).path_stem();
    const bool bmp_suffix = name.size() >= 4 && (name.compare(name.size() - 4, 4, ".bmp") == 0 ||
                                                 name.compare(name.size() - 4, 4, ".BMP") == 0);
    return stem + (bmp_suffix ? "-16.bmp" : ".bmp");
}

std::string remedy(const std::string& name, uint16_t bit_count) {
    const std::string from = shell_word(name), to = shell_word(converted_name(name));
    // ImageMagick writes a picture of two colours or fewer at 1 bit per pixel;
    // netpbm's ppmtobmp keeps 4 bits.
    if (bit_count == 1 || bit_count == 2) return "convert " + from + " ppm:- | ppmtobmp -bpp 4 > " + to;
    return "convert " + from + " -colors 16 -type Palette BMP3:" + to;
}

// What the file is, as far as its first bytes tell; empty for a Windows BMP.
std::string foreign_kind(std::span<const uint8_t> bytes, const BITMAPINFOHEADER& info) {
    if (bytes.empty()) return "an empty file";
    if (starts_with(bytes, "\x89PNG\r\n\x1A\n")) return "a PNG picture, not a BMP";
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return "a GIF picture, not a BMP";
    if (starts_with(bytes, "\xFF\xD8\xFF")) return "a JPEG picture, not a BMP";
    if (!starts_with(bytes, "BM")) return "not a BMP picture (it does not begin with 'BM')";
    if (bytes.size() < kHeaderBytes) return "a BMP file cut short inside its header";
    if (info.biSize == 12) return "an OS/2 BMP (12-byte header), whose fields lie elsewhere";
    return "";
}

}  // namespace

std::string explain_picture(const std::string& name, std::span<const uint8_t> first_bytes,
                            const BITMAPINFOHEADER& info, HeaderStatus status) {
    const std::string lead = "'" + name + "' is ";
    const std::string kind = foreign_kind(first_bytes, info);
    const std::string fix = remedy(name, kind.empty() ? info.biBitCount : 0);
    if (status == HeaderStatus::kConvertible) {
        if (kind.empty()) return "";
        // Bytes 28 to 33 happened to read 4 and 0: converted as asked, but the user is told.
        return lead + kind + "; converting it as a 16-colour BMP all the same (to make one: " + fix + ")";
    }
    if (status == HeaderStatus::kCannotOpen) return "";
    std::string what = kind;
    if (what.empty()) {
        if (status == HeaderStatus::kTooBig) {
            return lead + std::to_string(info.biWidth) + " x " + std::to_string(picture_height_magnitude(info)) +
                   " pixels; veltrin takes at most " + std::to_string(kMaxPictureSide) +
                   " a side: cut it into smaller pictures";
        }
        const std::string depth =
            "a BMP of " + std::to_string(info.biBitCount) + (info.biBitCount == 1 ? " bit" : " bits") + " per pixel";
        // The 64-byte header is OS/2's second one, whose methods 3 and 4 are
        // not Windows' colour masks and JPEG.
        const bool os2 = info.biSize == 64;
        if (info.biCompression == 1 || info.biCompression == 2) {
            what = "RLE-compressed";
        } else if (os2 && info.biCompression == 3) {
            what = "an OS/2 BMP compressed with Huffman 1D";
        } else if (os2 && info.biCompression == 4) {
            what = "an OS/2 BMP compressed with RLE24";
        } else if (info.biCompression == 3 || info.biCompression == 6) {
            what = depth + " with colour masks";
        } else if (info.biCompression == 4) {
            what = "a BMP that holds a JPEG picture";
        } else if (info.biCompression == 5) {
            what = "a BMP that holds a PNG picture";
        } else if (info.biCompression != 0) {
            what = "compressed (method " + std::to_string(info.biCompression) + ")";
        } else {
            what = depth;
        }
    }
    return lead + what + "; veltrin needs an uncompressed BMP of 4 bits per pixel (16 colours): " + fix;
}

}  // namespace veltrin

// What a refused or odd picture really is, told from its first bytes, and
// the commands that turn a picture into one veltrin takes.
#include <cstring>
#include <string_view>

#include "picture/base_name.h"
#include "picture/picture_header.h"
#include "picture/picture_hints.h"

namespace veltrin {

namespace {

bool starts_with(std::span<const uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// A Python program for the Pillow library, as one shell word, run on the
// picture and the name it writes.
std::string pillow(const std::string& program, const std::string& name) {
    return "python3 -c '" + program + "' " + shell_word(name) + " " + shell_word(indexed_name(name, "png"));
}

// The lead of every program: the picture open as `i`, and its end when it has more colours than the console.
constexpr const char* kOpen = "import sys;from PIL import Image;i=Image.open(sys.argv[1]);";
constexpr const char* kAtMost16 = "len(u)>16 and sys.exit(\"%d colours, 16 at most\"%len(u));";

}  // namespace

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

std::string indexed_name(const std::string& name, const std::string& extension) {
    const BaseName base = derive_base_name(name);
    std::string made = base.directory + base.name + "_indexed." + extension;
    if (made == name) made = base.directory + base.name + "_reindexed." + extension;
    return made;
}

std::string keep_palette_command(const std::string& name) {
    // t: the transparent entry (a GIF's, a PNG's single one), else 0; u: the
    // entries used, t first, the rest in the palette's order.
    return pillow(std::string(kOpen) +
                      "i=i if i.mode==\"P\" else i.convert(\"P\");t=i.info.get(\"transparency\");"
                      "t=t if type(t) is int else 0;u=sorted({c for n,c in i.getcolors(256)}|{t},key=lambda c:(c!=t,c));" +
                      kAtMost16 + "i.remap_palette(u).save(sys.argv[2])",
                  name);
}

std::string first_use_command(const std::string& name) {
    // k: each pixel's colour, None when see-through; z: the first
    // see-through pixel's colour, entry 0's; u: the colours, None first, the
    // rest in the order they first appear.
    return pillow("import sys;from PIL import Image;i=Image.open(sys.argv[1]).convert(\"RGBA\");"
                  "k=[p[:3] if p[3]>127 else None for p in i.getdata()];"
                  "z=next((p[:3] for p in i.getdata() if p[3]<128),(0,0,0));"
                  "u=sorted(dict.fromkeys(k),key=lambda x:x is not None);" +
                      std::string(kAtMost16) +
                      "m={x:n for n,x in enumerate(u)};o=Image.new(\"P\",i.size);"
                      "o.putpalette([v for x in u for v in x or z]);o.putdata([m[x] for x in k]);o.save(sys.argv[2])",
                  name);
}

std::string first_16_command(const std::string& name) {
    return pillow(std::string(kOpen) +
                      "p=Image.new(\"P\",(1,1));p.putpalette(i.getpalette()[:48]);"
                      "i.convert(\"RGB\").quantize(palette=p,dither=0).save(sys.argv[2])",
                  name);
}

std::string rewrite_command(const std::string& name) { return pillow(std::string(kOpen) + "i.save(sys.argv[2])", name); }

std::string transparent_to_0_command(const std::string& name, const std::vector<unsigned>& entries,
                                     bool entry_0_opaque) {
    std::string program = kOpen;
    std::size_t painted = 0;
    if (entry_0_opaque && !entries.empty()) {
        const std::string first = std::to_string(entries[0]);
        program += "m=list(range(len(i.getpalette())//3));m[0],m[" + first + "]=" + first + ",0;i=i.remap_palette(m);";
        painted = 1;
    }
    if (painted < entries.size()) {
        std::string set;
        for (std::size_t k = painted; k < entries.size(); ++k) set += std::to_string(entries[k]) + ",";
        program += "i=i.point([0 if v in(" + set + ") else v for v in range(256)]);";
    }
    return pillow(program + "i.save(sys.argv[2])", name);
}

std::string reduce_command(const std::string& name) {
    return "convert " + shell_word(name) + " -colors 16 -type Palette BMP3:" + shell_word(indexed_name(name, "bmp"));
}

namespace {

// What a refused BMP of `info`, or the foreign `kind` of file, should become,
// and the command that makes it: an indexed picture keeps its palette, one
// of colours its colours' first use; a photo or an unknown file is reduced.
struct Remedy {
    std::string words;
    std::string command;
};

Remedy remedy(const std::string& name, const std::string& kind, const BITMAPINFOHEADER& info) {
    const Remedy keep{kKeepPaletteWords, keep_palette_command(name)};
    const Remedy first_use{kFirstUseWords, first_use_command(name)};
    if (kind.starts_with("a GIF")) return keep;
    if (kind.starts_with("a PNG")) return first_use;
    // Its 16-bit width and height fill biWidth; its bit count is biHeight's high half.
    if (kind.starts_with("an OS/2 BMP (12")) return (info.biHeight >> 16) <= 8 ? keep : first_use;
    if (!kind.empty() || info.biCompression == 4 || info.biCompression == 5 ||
        (info.biSize == 64 && (info.biCompression == 3 || info.biCompression == 4))) {
        return {"a 4-bit BMP, its colours reduced to 16", reduce_command(name)};
    }
    return info.biBitCount <= 8 ? keep : first_use;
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

std::string too_big_line(const std::string& name, uint32_t width, uint32_t height) {
    return "'" + name + "' is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; veltrin takes at most " + std::to_string(kMaxPictureSide) + " a side: cut it into smaller pictures";
}

std::string explain_picture(const std::string& name, std::span<const uint8_t> first_bytes,
                            const BITMAPINFOHEADER& info, HeaderStatus status) {
    const std::string lead = "'" + name + "' is ";
    const std::string kind = foreign_kind(first_bytes, info);
    const Remedy fix = remedy(name, kind, info);
    if (status == HeaderStatus::kConvertible) {
        if (kind.empty()) return "";
        // Bytes 28 to 33 happened to read 4 and 0: converted as asked, but the user is told.
        return lead + kind + "; converting it as a 16-colour BMP all the same (to make one: " + fix.command + ")";
    }
    if (status == HeaderStatus::kCannotOpen) return "";
    std::string what = kind;
    if (what.empty()) {
        if (status == HeaderStatus::kTooBig) return too_big_line(name, info.biWidth, picture_height_magnitude(info));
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
    return lead + what + "; veltrin needs an uncompressed BMP of 4 bits per pixel or an indexed PNG (16 colours). " +
           "To make " + fix.words + ": " + fix.command;
}

}  // namespace veltrin

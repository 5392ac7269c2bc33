// Base names and the assembler labels made from them.
#include "picture/base_name.h"

#include <cstdio>

#include "sys/files.h"

namespace veltrin {

namespace {

bool label_byte(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
}

// A replaced byte as the user typed it: itself when printable, else \xNN.
std::string shown(unsigned char c) {
    if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    char text[8];
    std::snprintf(text, sizeof text, "'\\x%02X'", c);
    return text;
}

}  // namespace

BaseName derive_base_name(std::string_view argument) {
    BaseName base;
    // The folder as the system writes it ('/'; on Windows also '\\' and a drive's "C:").
    base.directory = folder_of(std::string(argument));
    const std::string_view file = argument.substr(base.directory.size());
    // Cut at the first '.' that follows a character other than '.'.
    std::size_t cut = file.size();
    for (std::size_t i = 1; i < file.size(); ++i) {
        if (file[i] == '.' && file[i - 1] != '.') {
            cut = i;
            break;
        }
    }
    const std::string_view stem = file.substr(0, cut);
    base.name = assembler_label(stem);
    if (base.name != stem) base.file_name = std::string(stem);
    return base;
}

std::string assembler_label(std::string_view base_name) {
    std::string label(base_name);
    for (char& c : label) {
        if (!label_byte(static_cast<unsigned char>(c))) c = '_';
    }
    return label;
}

std::string label_notice(const BaseName& base) {
    if (base.file_name.empty()) return "";
    // Each replaced byte once, in the order of its first appearance.
    std::string replaced;
    for (char c : base.file_name) {
        if (!label_byte(static_cast<unsigned char>(c)) && replaced.find(c) == std::string::npos) replaced += c;
    }
    std::string list;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        if (i > 0) list += i + 1 == replaced.size() ? " and " : ", ";
        list += shown(static_cast<unsigned char>(replaced[i]));
    }
    return "labels use '" + base.name + "' (" + list + " cannot stand in an assembler label)";
}

// Two pictures' labels and constants can be the same only in two ways: a
// name that ends in a digit continues as another's block number ("a1" block
// 0 and "a" block 10 are "_a10"), and a name that is "pal" or begins with
// "pal_" makes another's palette label ("pal_a" block 0 has "_pal_a0_HSize",
// the palette of "a0_HSize").
std::string label_clash_note(const BaseName& base) {
    const std::string& name = base.name;
    std::size_t digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9') {
        ++digits;
    }
    const bool palette_like = name == "pal" || name.starts_with("pal_");
    if (digits == 0 && !palette_like) return "";
    auto quoted = [](std::string_view text) { return std::string(1, '\'').append(text).append(1, '\''); };
    std::string why, whom, example, cure;
    if (digits > 0) {
        // The shorter names these digits can continue as a block number, and
        // the longer ones that continue these as theirs.
        const std::size_t shorter = name.size() == digits ? digits - 1 : digits;
        for (std::size_t cut = 1; cut <= shorter; ++cut) {
            if (cut > 1) whom += cut == shorter ? " or " : ", ";
            whom += quoted(std::string_view(name).substr(0, name.size() - cut));
        }
        if (!whom.empty()) whom += ", or ";
        whom = "a picture named " + whom + quoted(name) + " followed by more digits";
        why = "end in a digit";
        example = shorter > 0 ? quoted("_" + name + "0") + " is block 0 here and block " + name.back() + "0 of " +
                                    quoted(std::string_view(name).substr(0, name.size() - 1))
                              : quoted("_" + name + "0_TILES") + " counts block 0's tiles here and all the tiles of " +
                                    quoted(name + "0");
        cure = "ends in a letter or '_' (" + quoted(name + "_") + ")";
    }
    if (palette_like) {
        // What follows "pal_" here starts the other picture's name.
        const std::string rest = name == "pal" ? "" : name.substr(4);
        const std::string other = name == "pal" ? "TILES" : rest + "0_HSize";
        why += std::string(why.empty() ? "" : " and ") + "begin with '" + (name == "pal" ? "pal" : "pal_") + "'";
        whom += std::string(whom.empty() ? "" : ", or of ");
        if (name == "pal") {
            whom += "a picture named 'BLOCKS', 'TILES' or 'EMPTY_TILE'";
        } else {
            whom += "a picture whose name is " + (rest.empty() ? std::string() : quoted(rest) + " followed by ") +
                    "the end of one of these labels, such as " + quoted(other);
        }
        if (example.empty()) {
            example = quoted("_pal_" + other) +
                      (name == "pal" ? " counts the tiles here" : " is the width of block 0 here") +
                      " and is the palette of " + quoted(other);
        }
        cure += std::string(cure.empty() ? "" : " and ") + (name == "pal" ? "is not 'pal'" : "does not begin with 'pal_'");
    }
    return "labels of " + quoted(name) + " " + why + ", so in one program they can be those of " + whom + ": " +
           example + "; a name that " + cure + " rules that out";
}

}  // namespace veltrin

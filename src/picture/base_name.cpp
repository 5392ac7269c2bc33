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

}  // namespace veltrin

// The picture's base name, the labels made from it, and where its output file lies.
#pragma once

#include <string>
#include <string_view>

namespace veltrin {

struct BaseName {
    std::string directory;  // everything up to and including the last '/' (on Windows also '\\'), or empty
    std::string name;       // what the labels carry: the base name with every byte an assembler takes
    std::string file_name = {};  // the base name as the file has it, where it differs from `name`
    std::string output_path = {};  // the output file when it is not NAME.s beside the picture

    // The picture's path up to the cut: the output file's path without ".s".
    std::string path_stem() const { return directory + (file_name.empty() ? name : file_name); }
    std::string output_file() const { return output_path.empty() ? path_stem() + ".s" : output_path; }
};

// The file name cut before its first '.' that follows another character,
// with its labels made assemblable (assembler_label).
BaseName derive_base_name(std::string_view argument);

// Every byte below 0x80 that is not a letter, a digit, '_' or '.' becomes
// '_': GNU as takes '.' and UTF-8 bytes in names, and '$' would be rewritten
// by the documented sed step for GNU as. Other names come back unchanged.
std::string assembler_label(std::string_view base_name);

// The line that tells the user the labels differ from the file's name
// ("labels use 'a_b' ('-' cannot stand in an assembler label)"),
// or empty when they are the same.
std::string label_notice(const BaseName& base);

// When the labels can be another picture's in the same program (they end in
// a digit, or are "pal" or begin with "pal_"), the line (without
// "veltrin: ") that says with which, and how to rule that out; empty
// otherwise.
std::string label_clash_note(const BaseName& base);

}  // namespace veltrin

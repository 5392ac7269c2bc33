// The picture's base name, which names the labels, and where its output file lies.
#pragma once

#include <string>
#include <string_view>

namespace veltrin {

struct BaseName {
    std::string directory;  // everything up to and including the last '/', or empty
    std::string name;       // the file name cut before its first '.' that follows another character

    std::string output_file() const { return directory + name + ".s"; }
};

BaseName derive_base_name(std::string_view argument);

}  // namespace veltrin

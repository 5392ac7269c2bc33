// The copy of the previous output that a new run keeps before it empties the file.
#pragma once

#include <string>
#include <string_view>

#include "sys/outcome.h"

namespace veltrin {

// The name of the copy: the output file's name followed by '~'.
std::string previous_output_name(const std::string& path);

// Called before `path` is emptied to receive `new_text`. When `path` is a
// regular file (a symbolic link is followed) whose bytes differ from
// `new_text`, copies it to previous_output_name(path) (an empty file is not kept), replacing an older
// copy only once the new one is whole; the copy gets the file's mode and, as
// far as allowed, its owner. Fails with one line naming the files and the
// reason when the copy cannot be made; succeeds also when there is nothing
// to keep. `path` itself is never changed here. `kept`, when given, says
// whether a copy was made and whether it replaced an older one.
struct KeptCopy {
    bool made = false;
    bool replaced_older = false;
};
[[nodiscard]] Outcome keep_previous_output(const std::string& path, std::string_view new_text,
                                           KeptCopy* kept = nullptr);

}  // namespace veltrin

// The copy of the previous output that a new run keeps before it empties the file.
#pragma once

#include <string>
#include <string_view>

#include "sys/expected.h"
#include "sys/files.h"

namespace veltrin {

// The name of the copy: the file's name followed by '~'.
std::string previous_output_name(const std::string& path);

struct KeptCopy {
    bool made = false;
    bool replaced_older = false;
};

// Called before the output, open as `fd`, is emptied to receive
// `new_text`: when it holds something other than `new_text` (an empty file
// is not kept), its bytes are copied to previous_output_name(path),
// replacing an older copy only once the new one is whole (and, `durable`,
// on the disk); the copy gets the file's mode and, as far as allowed, its
// owner. While it is written the copy has no name (or the short name
// `scratch`, which the next run on this output removes), so a kill leaves
// nothing behind. Fails with the reason alone; the output itself is never
// changed here. Hands back whether a copy was made, and whether it
// replaced an older one.
[[nodiscard]] Expected<KeptCopy> keep_previous_output(const std::string& path, int fd, std::string_view new_text,
                                                      const std::string& scratch, bool durable);

}  // namespace veltrin

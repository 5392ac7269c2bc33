// Writes that land whole even when the process is killed in the middle.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace veltrin {

// Writes all of `data` to `fd` (opened for appending), or, when the write
// falls short (disk full, file size limit), cuts the file back to `undo_to`
// and returns the reason; an empty string on success.
//
// A large write() to a regular file stops between pages when SIGKILL
// arrives, which would leave half a block in the file. So the write is done
// by a short-lived helper process that shares this process's memory (no
// copy of the data) and is not in its process group: a kill aimed at this
// process, or at its group, lets the helper finish the write (or the undo)
// before it exits. Without the helper (clone refused) the write is made here.
std::string write_whole(int fd, std::string_view data, off_t undo_to);

}  // namespace veltrin

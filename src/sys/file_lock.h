// One writer at a time: an exclusive lock on an open file, and who holds it.
#pragma once

#include "sys/outcome.h"

namespace veltrin {

// Takes an exclusive lock on the open file without waiting. Fails with the
// errno EWOULDBLOCK while another open file of it holds one; succeeds where
// the file system has no locks (there is nothing to hold). The lock lasts
// while any descriptor of this open file (a duplicate, a child's) lives.
[[nodiscard]] Outcome try_lock_exclusive(int fd);

// The process the system names as holding a lock on the file, or 0 when it cannot tell.
int lock_holder(int fd);

// Whether the process runs; a process that has ended but was not yet waited
// for counts as ended.
bool process_running(int pid);

}  // namespace veltrin

// The key recording: one byte per consumed key code, written at once, so
// the file holds every key up to the moment the run ends, however it ends.
// An undone block takes its Enter out of the file again.
#include "driver/key_record.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "console/keyboard.h"
#include "selection/key_loop.h"
#include "sys/fd_io.h"
#include "sys/signal_hold.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

UniqueFd record_fd;
std::string record_path;
Outcome record_outcome;
// Everything written so far, and where the Enter of each standing block is.
std::string recorded;
std::vector<std::size_t> block_enters;

Outcome incomplete(const Outcome& reason) {
    return reason.in_context("veltrin: the recording '" + record_path + "' is incomplete: ", " (VELTRIN_RECORD)");
}

void record(uint8_t code) {
    if (record_outcome.failed()) return;
    const char byte = static_cast<char>(code);
    recorded += byte;
    // A recording that cannot be written is lost, not the run; the user
    // hears of it once the run is over.
    record_outcome = incomplete(write_fully(record_fd.get(), &byte, 1));
}

// The recording without the undone Enter goes to a temporary name beside the
// file and then over it, so that the file is whole whenever the run ends.
Outcome rewrite_recording() {
    struct stat status {};
    if (fstat(record_fd.get(), &status) != 0) return Outcome::from_errno();
    if (!S_ISREG(status.st_mode)) return Outcome::failure("an undo cannot be written to what is not a regular file");
    // The file a symbolic link names is the one replaced, not the link.
    std::string target = record_path;
    if (char* resolved = ::realpath(record_path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    std::string temporary = temporary_template_beside(target);
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return Outcome::from_errno();
    Outcome written = write_fully(fd.get(), recorded.data(), recorded.size());
    if (written.ok() && ::fchmod(fd.get(), status.st_mode & 07777) != 0) written = Outcome::from_errno();
    if (written.ok() && ::rename(temporary.c_str(), target.c_str()) != 0) written = Outcome::from_errno();
    if (written.failed()) {
        ::unlink(temporary.c_str());
        return written;
    }
    record_fd = std::move(fd);  // positioned at the end, for the keys to come
    return {};
}

void block_changed(bool exported) {
    if (record_outcome.failed()) return;
    if (exported) {
        // The key loop tells of an export right after the Enter that made it.
        block_enters.push_back(recorded.size() - 1);
        return;
    }
    if (block_enters.empty()) return;
    recorded.erase(block_enters.back(), 1);
    block_enters.pop_back();
    const SignalHold hold;
    record_outcome = incomplete(rewrite_recording());
}

}  // namespace

Outcome start_key_record() {
    const char* path = std::getenv("VELTRIN_RECORD");
    if (path == nullptr || *path == '\0') return {};
    UniqueFd fd;
    if (Outcome opened = fd.open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666); opened.failed()) {
        return opened.in_context(std::string("veltrin: cannot create '") + path + "': ", " (VELTRIN_RECORD)");
    }
    record_fd = std::move(fd);
    record_path = path;
    record_outcome = {};
    recorded.clear();
    block_enters.clear();
    observe_keys(record);
    observe_blocks(block_changed);
    return {};
}

const Outcome& key_record_outcome() { return record_outcome; }

}  // namespace veltrin

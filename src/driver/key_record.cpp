// The key recording: one byte per consumed key code, written at once, so
// the file holds every key up to the moment the run ends, however it ends.
#include "driver/key_record.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>

#include "console/keyboard.h"
#include "sys/fd_io.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

UniqueFd record_fd;
std::string record_path;
Outcome record_outcome;

void record(uint8_t code) {
    if (record_outcome.failed()) return;
    const char byte = static_cast<char>(code);
    // A recording that cannot be written is lost, not the run; the user
    // hears of it once the run is over.
    record_outcome = write_fully(record_fd.get(), &byte, 1)
                         .in_context("veltrin: the recording '" + record_path + "' is incomplete: ",
                                     " (VELTRIN_RECORD)");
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
    observe_keys(record);
    return {};
}

const Outcome& key_record_outcome() { return record_outcome; }

}  // namespace veltrin

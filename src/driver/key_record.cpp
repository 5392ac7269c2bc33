// The key recording: one byte per consumed key code, written at once, so
// the file holds every key up to the moment the run ends, however it ends.
#include "driver/key_record.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "console/keyboard.h"
#include "sys/fd_io.h"

namespace veltrin {

namespace {

int record_fd = -1;
std::string record_path;
std::string record_failure;

void record(uint8_t code) {
    if (!record_failure.empty()) return;
    const char byte = static_cast<char>(code);
    if (write_fully(record_fd, &byte, 1)) return;
    // A recording that cannot be written is lost, not the run; the user
    // hears of it once the run is over.
    record_failure = "veltrin: the recording '" + record_path + "' is incomplete: " + std::strerror(errno) +
                     " (VELTRIN_RECORD)";
}

}  // namespace

bool start_key_record(std::string& error) {
    const char* path = std::getenv("VELTRIN_RECORD");
    if (path == nullptr || *path == '\0') return true;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::string("veltrin: cannot create '") + path + "': " + std::strerror(errno) + " (VELTRIN_RECORD)";
        return false;
    }
    if (record_fd >= 0) close(record_fd);
    record_fd = fd;
    record_path = path;
    record_failure.clear();
    observe_keys(record);
    return true;
}

const std::string& key_record_failure() { return record_failure; }

}  // namespace veltrin

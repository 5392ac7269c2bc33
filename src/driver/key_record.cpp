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

namespace veltrin {

namespace {

int record_fd = -1;

void record(uint8_t code) {
    for (;;) {
        const ssize_t n = write(record_fd, &code, 1);
        // A recording that cannot be written is lost, not the run.
        if (n == 1 || (n < 0 && errno != EINTR)) return;
    }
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
    observe_keys(record);
    return true;
}

}  // namespace veltrin

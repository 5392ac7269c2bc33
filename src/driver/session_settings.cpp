// The session's environment variables, read once before anything is shown.
#include "driver/session_settings.h"

#include <cstdlib>
#include <fcntl.h>

#include "console/keyboard.h"
#include "selection/selection_state.h"
#include "sys/fd_io.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

constexpr char kEsc = 27;

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Outcome read_whole(const std::string& path, std::string& bytes) {
    UniqueFd fd;
    // O_NONBLOCK: a FIFO without a writer is no reason to hang before the prompt.
    if (Outcome opened = fd.open(path, O_RDONLY | O_NONBLOCK); opened.failed()) return opened;
    if (::fcntl(fd.get(), F_SETFL, O_RDONLY) != 0) return Outcome::from_errno();
    char buffer[1 << 14];
    for (;;) {
        const ReadCount got = read_fully(fd.get(), buffer, sizeof buffer);
        if (got.outcome.failed()) return got.outcome;
        bytes.append(buffer, got.bytes);
        if (got.bytes < sizeof buffer) return {};
    }
}

}  // namespace

std::vector<uint8_t> replayed_codes(std::string_view recording) {
    if (recording.size() > 1 && recording.back() == kEsc) recording.remove_suffix(1);
    return {recording.begin(), recording.end()};
}

Outcome read_session_settings() {
    const std::string_view append = environment("VELTRIN_APPEND");
    if (append != "" && append != "0" && append != "1") {
        return Outcome::failure("veltrin: VELTRIN_APPEND='" + std::string(append) + "' is neither 1 nor 0");
    }
    run_options.append = append == "1";
    run_options.output_path = std::string(environment("VELTRIN_OUTPUT"));

    const std::string replay(environment("VELTRIN_REPLAY"));
    if (replay.empty()) return {};
    std::string recording;
    if (Outcome read = read_whole(replay, recording); read.failed()) {
        return read.in_context("veltrin: cannot read '" + replay + "': ", " (VELTRIN_REPLAY)");
    }
    queue_codes(replayed_codes(recording));
    return {};
}

}  // namespace veltrin

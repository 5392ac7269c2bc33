// The session's environment variables, read once before anything is shown.
#include "driver/session_settings.h"

#include <cstdlib>

#include "console/keyboard.h"
#include "selection/selection_state.h"
#include "sys/fd_io.h"

namespace veltrin {

namespace {

constexpr char kEsc = 27;

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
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
    if (Outcome read = read_whole_file(replay, recording); read.failed()) {
        return read.in_context("veltrin: cannot read '" + replay + "': ", " (VELTRIN_REPLAY)");
    }
    queue_codes(replayed_codes(recording));
    return {};
}

}  // namespace veltrin

// VELTRIN_RECORD=FILE: every key code the run consumes, in the piped-input
// format, so that the file fed back on standard input replays the run. It
// stays the exact recipe of the output: an Enter whose export failed or was
// undone leaves it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "output/output_model.h"
#include "sys/expected.h"
#include "sys/unique_fd.h"

namespace veltrin {

// The run's switches are kept beside the recording, in FILE.switches, so
// that the keys stay exactly what standard input carried: one line, "-s -f",
// "-s", "-f" or "none".
std::string recorded_switches_name(const std::string& recording);
std::string switches_words(const OutputSwitches& switches);
// The switches a recording was made with; none when FILE.switches is
// missing or is not such a line (a recording made before they were kept).
std::optional<OutputSwitches> read_recorded_switches(const std::string& recording);

class KeyRecording final : public KeyObserver {
public:
    // Opens the file, creating it when missing, without emptying it: a run
    // that ends before its key loop leaves it as it was.
    static Expected<KeyRecording> open(const std::string& path);

    KeyRecording(KeyRecording&&) noexcept = default;
    KeyRecording& operator=(KeyRecording&&) noexcept = default;

    // The key loop begins: what the run consumed so far goes to the file, and
    // from here each key as it is consumed. `replay`, when the recording is
    // the very file VELTRIN_REPLAY read, is what that file held: its keys
    // stay in place while they are replayed (a kill meanwhile keeps them),
    // and the run's new keys follow them.
    // `switches` go beside it (a recording that is not a regular file has none).
    void begin(bool continues_replay, std::string_view replay, const OutputSwitches& switches = {});

    void key_consumed(uint8_t code) override;
    // About the Enter just consumed: it made a block, or it made nothing (and leaves the recording).
    void enter_exported();
    void enter_failed();
    // The Enter of the last block still standing leaves the recording.
    void block_undone();

    // The file holds the recording, no more. Success, or the line that says
    // the recording stopped short (the first write that failed, now or during the run).
    [[nodiscard]] Outcome finish();

private:
    KeyRecording() = default;
    // Brings the file to hold `recorded_`: a replay already there is kept
    // as far as the two agree; whatever differs is cut off and written anew.
    void write_out(bool cut_extra);
    void rewrite();
    void failed(const Outcome& reason);

    std::string path_;
    UniqueFd fd_;
    bool regular_ = true;  // a pipe or a device takes bytes only at its end, and none back
    bool begun_ = false;
    std::string recorded_;             // the recipe so far
    std::string in_file_;              // what the file holds
    std::vector<std::size_t> enters_;  // where the Enter of each standing block is in `recorded_`
    Outcome outcome_;  // the first failed write: later keys are not written
};

}  // namespace veltrin

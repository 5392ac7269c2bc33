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
    // that ends before its key loop leaves it as it was. A FIFO is opened
    // only while a program reads it (else the keys would be lost unsaid).
    // A rewrite goes through the scratch names `scratch` + ".rec" and
    // ".switches" beside the file (`scratch` being a hidden name of the
    // run's, less its suffix, in the recording's folder).
    static Expected<KeyRecording> open(const std::string& path, const std::string& scratch = {});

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

    // Before begin: the recording is the very file a replay comes from, and
    // keeps its keys while they are replayed.
    void will_continue_replay() { continuing_ = true; }
    // For the output's journal: the recording's path as the system resolves
    // it, and empty when nothing there may be mended: not a regular file, or
    // a replay's keys still ahead of the run in it (cutting them back after
    // a kill would lose the user's session). Then how many keys it holds,
    // and where the Enter of the last standing block is.
    std::string mended_path() const {
        const bool ahead = continuing_ && (!begun_ || in_file_.size() > recorded_.size());
        return ahead ? std::string() : mended_path_;
    }
    uint64_t keys() const { return recorded_.size(); }
    const std::string& keys_so_far() const { return recorded_; }
    uint64_t last_enter() const { return enters_.empty() ? 0 : enters_.back(); }

private:
    KeyRecording() = default;
    // Brings the file to hold `recorded_`: a replay already there is kept
    // as far as the two agree; whatever differs is cut off and written anew.
    void write_out(bool cut_extra);
    void rewrite();
    void failed(const Outcome& reason);

    std::string path_;
    std::string mended_path_;
    bool continuing_ = false;
    std::string scratch_;
    UniqueFd fd_;
    bool regular_ = true;  // a pipe or a device takes bytes only at its end, and none back
    bool begun_ = false;
    std::string recorded_;             // the recipe so far
    std::string in_file_;              // what the file holds
    std::vector<std::size_t> enters_;  // where the Enter of each standing block is in `recorded_`
    Outcome outcome_;  // the first failed write: later keys are not written
};

}  // namespace veltrin

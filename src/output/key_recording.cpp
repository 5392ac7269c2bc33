// The key recording: kept in memory, written through as keys are consumed.
#include "output/key_recording.h"

#include <algorithm>
#include <cerrno>

#include "sys/fd_io.h"
#include "sys/files.h"
#include "sys/signal_hold.h"

namespace veltrin {

// Keeps the consumed key codes in memory and brings a file into line with them. `recorded_` is
// what the file should hold and `in_file_` is what it holds now; write_out compares the two and
// writes the difference. Nothing reaches the file before begin, and the first failure, kept in
// `outcome_`, stops every later key write until finish reports it. An undo takes a key out of the
// middle, so it replaces the whole file instead. The switches go through one word table, which
// serves both writing and reading their line.
std::string recorded_switches_name(const std::string& recording) { return recording + ".switches"; }

namespace {

// Each switch and setting as the line writes it, in its order.
struct SwitchWord {
    std::string_view word;
    bool OutputSwitches::*flag;
};
// The order is part of the format: the reader walks this table once, so "-f -s" is refused, since
// -s has been passed by the time -f is taken.
constexpr SwitchWord kSwitchWords[] = {
    {"-s", &OutputSwitches::sprite_mode},
    {"-f", &OutputSwitches::empty_first_tile},
    {"VELTRIN_TILES=unique", &OutputSwitches::unique_tiles},
    {"VELTRIN_SPRITES=pieces", &OutputSwitches::sprite_pieces},
};

}  // namespace

std::string switches_words(const OutputSwitches& switches) {
    std::string words;
    for (const SwitchWord& w : kSwitchWords) {
        if (!(switches.*w.flag)) continue;
        if (!words.empty()) words += ' ';
        words += w.word;
    }
    return words.empty() ? "none" : words;
}

std::optional<OutputSwitches> read_recorded_switches(const std::string& recording) {
    const Expected<std::string> read = read_whole_file(recorded_switches_name(recording));
    if (read.failed()) return std::nullopt;
    std::string text = read.value();
    // A line without its line feed may have been cut short, so it is not believed.
    if (!text.ends_with('\n')) return std::nullopt;
    text.pop_back();
    if (text == "none") return OutputSwitches{};
    // The words in their order, each once: the line a run writes, no other.
    OutputSwitches switches;
    std::string_view rest = text;
    for (const SwitchWord& w : kSwitchWords) {
        if (!rest.starts_with(w.word)) continue;
        const std::string_view after = rest.substr(w.word.size());
        // A word has to end at a space or at the end of the text, so "-sx" is not read as -s.
        if (!after.empty() && !after.starts_with(' ')) continue;
        switches.*w.flag = true;
        rest = after.empty() ? after : after.substr(1);
    }
    // Text left over is an unknown, repeated or misplaced word. An empty line is refused too,
    // since no switches is written "none".
    if (!rest.empty() || switches == OutputSwitches{}) return std::nullopt;
    return switches;
}

Expected<KeyRecording> KeyRecording::open(const std::string& path, const std::string& scratch) {
    Expected<FileFacts> there = facts_at(path);
    // A path that cannot be looked at, such as a missing file, counts as no FIFO and goes to
    // open_or_create.
    const bool fifo = there.ok() && there->fifo;
    Expected<UniqueFd> fd = fifo ? open_existing(path, OpenFor::kWrite) : open_or_create(path);
    if (fd.failed() && fifo && fd.outcome().error_number() == ENXIO) {
        return Outcome::failure("cannot write '" + path + "': no program reads this FIFO (VELTRIN_RECORD)", ENXIO);
    }
    if (fd.failed()) return fd.outcome().in_context("cannot create '" + path + "': ", " (VELTRIN_RECORD)");
    KeyRecording recording;
    recording.path_ = path;
    recording.scratch_ = scratch;
    recording.fd_ = std::move(fd.value());
    // The kind is asked of the open descriptor, not of the path again. If that fails, the file is
    // treated like a pipe: bytes are only added.
    Expected<FileFacts> facts = facts_of(recording.fd_.get());
    recording.regular_ = facts.ok() && facts->regular;
    if (recording.regular_) recording.mended_path_ = resolved_path(path);
    return recording;
}

void KeyRecording::failed(const Outcome& reason) {
    // A recording that cannot be written is lost, not the run; the user
    // hears of it once the run is over.
    if (outcome_.ok()) {
        outcome_ = reason.in_context("the recording '" + path_ + "' is incomplete: ", " (VELTRIN_RECORD)");
    }
}

void KeyRecording::begin(bool continues_replay, std::string_view replay, const OutputSwitches& switches) {
    begun_ = true;
    if (regular_) {
        const std::string name = recorded_switches_name(path_);
        const std::string scratch = scratch_.empty() ? std::string() : scratch_ + ".switches";
        // A failure here counts as the recording's first, so write_out then writes no key.
        if (Outcome kept = write_file_whole(name, switches_words(switches) + "\n", false, scratch); kept.failed()) {
            failed(kept.in_context("cannot write '" + name + "': "));
        }
    }
    // The replay is taken as the file's content without reading it back, so it must match the file
    // byte for byte.
    in_file_ = continues_replay && regular_ ? std::string(replay) : std::string();
    if (!continues_replay && regular_) {
        if (Outcome emptied = truncate_file(fd_.get(), 0); emptied.failed()) failed(emptied);
    }
    write_out(false);
}

void KeyRecording::write_out(bool cut_extra) {
    if (!begun_ || outcome_.failed()) return;
    if (!regular_) {
        // What was sent stays sent: only new keys go.
        if (recorded_.size() > in_file_.size()) {
            const std::string_view more = std::string_view(recorded_).substr(in_file_.size());
            if (Outcome written = write_fully(fd_.get(), more.data(), more.size()); written.failed()) return failed(written);
            in_file_ = recorded_;
        }
        return;
    }
    // With "abcd" in the file and "abx" recorded, `agree` is 2: the file is cut to "ab" and "x" is
    // written at offset 2.
    const auto differ = std::mismatch(in_file_.begin(), in_file_.end(), recorded_.begin(), recorded_.end());
    const std::size_t agree = static_cast<std::size_t>(differ.first - in_file_.begin());
    // The file runs ahead of the recording while a replay of it is fed:
    // nothing to write yet.
    if (agree == recorded_.size() && !(cut_extra && in_file_.size() > agree)) return;
    if (in_file_.size() > agree) {
        if (Outcome cut = truncate_file(fd_.get(), agree); cut.failed()) return failed(cut);
        in_file_.resize(agree);
    }
    const std::string_view more = std::string_view(recorded_).substr(agree);
    if (Outcome written = write_fully_at(fd_.get(), static_cast<off_t>(agree), more); written.failed()) {
        return failed(written);
    }
    in_file_ += more;
}

void KeyRecording::key_consumed(uint8_t code) {
    recorded_ += static_cast<char>(code);
    write_out(false);
}

void KeyRecording::enter_exported() {
    // The Enter is taken to be the last byte recorded, so this must be called before another key
    // is consumed.
    if (!recorded_.empty()) enters_.push_back(recorded_.size() - 1);
}

void KeyRecording::enter_failed() {
    if (recorded_.empty() || !regular_) return;
    recorded_.pop_back();
    // The file still holds the Enter just dropped; without `cut_extra`, write_out would take it
    // for a replay running ahead and leave it.
    write_out(true);
}

void KeyRecording::rewrite() {
    // A temporary name beside the file and then over it, so the file is
    // whole whenever the run ends.
    if (!regular_) return failed(Outcome::failure("an undo cannot be written to what is not a regular file"));
    const SignalHold hold;
    const std::string scratch = scratch_.empty() ? std::string() : scratch_ + ".rec";
    if (Outcome written = write_file_whole(path_, recorded_, false, scratch); written.failed()) return failed(written);
    // After the replacement the old descriptor still refers to the former file, so later keys
    // written through it would miss the new one.
    Expected<UniqueFd> reopened = open_existing(resolved_path(path_), OpenFor::kUpdate);
    if (reopened.failed()) return failed(reopened.outcome());
    fd_ = std::move(reopened.value());
    in_file_ = recorded_;
}

void KeyRecording::block_undone() {
    if (enters_.empty() || outcome_.failed()) return;
    // Only the last Enter is removed, so the earlier positions in `enters_` stay right; keys
    // consumed after it move down by one.
    recorded_.erase(enters_.back(), 1);
    enters_.pop_back();
    if (begun_) rewrite();
}

Outcome KeyRecording::finish() {
    // Replayed keys the run never consumed are cut off here. If begin was never called, the file
    // is left alone.
    write_out(true);
    return outcome_;
}

}  // namespace veltrin

// The run's journal beside its output, and the other hidden files a run
// keeps there (a companion or a copy being written): one journal a run,
// rewritten in place before every change of the output, that lets a later
// run mend what a kill left, and names that say which run made them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/expected.h"
#include "sys/files.h"
#include "sys/unique_fd.h"

namespace veltrin {

// Every hidden file of a run is named ".veltrin-TOKEN" and a suffix, TOKEN
// being the run's 16 random hexadecimal digits: the journal has none, a
// scratch file one of its own (".h", ".copy", ...). So a later run finds
// them by listing the folder whatever the file system's device number is
// after a remount, and knows whose they are.
std::string run_file_path(const std::string& folder, std::string_view token, std::string_view suffix = {});

// A hidden file of some run found in a folder.
struct RunFile {
    std::string path;
    std::string token;
    std::string suffix;  // empty for a journal
};
// The run files in `folder` (with its trailing '/', or empty for the current one).
std::vector<RunFile> run_files_in(const std::string& folder);

// The change a journal notes as under way.
enum class JournalChange : uint8_t {
    kNone,    // nothing: the output is whole at `whole` bytes
    kAppend,  // a block from `start` to `end`, whose first bytes are `proof`
    kUndo,    // the bytes from `start` to `end` (first bytes `proof`) being cut off
    kKeep,    // the output being kept as NAME.s~ with its companions
    kStart,   // the output emptied to its first `end` bytes (`proof`), the recording to its first keys
};

// What a journal says.
struct JournalState {
    uint64_t sequence = 0;  // the later of the journal's two copies wins
    int process = 0;        // the run's process, for a refusal's line
    std::string name;       // the output's name in the journal's folder
    uint64_t inode = 0;     // the output's inode number (it survives a remount)
    uint64_t whole = 0;     // the output's length before the change
    JournalChange change = JournalChange::kNone;
    uint64_t start = 0, end = 0;
    std::string proof;  // at most kProofBytes
    // The run's key recording (a regular file), when it keeps one: its path,
    // and its length without the change's keys. An append's key (`gain`)
    // follows it once the block is whole; an undo takes out the byte at
    // `cut` once the bytes are cut; a start makes it `gain` alone. With no
    // change under way, an Enter that ends it past that length asked for a
    // block the kill kept from starting: it goes.
    std::string recording;
    uint64_t recording_length = 0;
    std::string gain;
    uint64_t cut = 0;
};
inline constexpr std::size_t kProofBytes = 1024;

// The run's journal: made by the claim, rewritten in place before each
// change (two copies in turn, each with its checksum, so a kill or a power
// cut in the middle of a rewrite leaves the other whole), removed when the
// run ends.
class RunJournal {
public:
    RunJournal() = default;
    // Creates the journal at `path`; without one (a folder that is not
    // writable) the run goes on unguarded. With `durable` each note is on
    // the disk before note() returns.
    static Expected<RunJournal> create(std::string path, bool durable);
    RunJournal(RunJournal&&) noexcept = default;
    RunJournal& operator=(RunJournal&&) noexcept = default;

    bool active() const { return fd_.valid(); }
    const std::string& path() const { return path_; }
    void write_durably(bool durable) { durable_ = durable; }
    // Replaces what the journal says.
    [[nodiscard]] Outcome note(JournalState state);
    // The run is over: the journal goes.
    void remove();

private:
    std::string path_;
    UniqueFd fd_;
    bool durable_ = false;
    bool named_on_disk_ = false;  // its folder was synced once after its creation
    uint64_t sequence_ = 0;
};

// What the journal at `path` says, or nothing when it is not a journal (an
// empty file, both copies torn).
std::optional<JournalState> read_journal(const std::string& path);

// What mending the output after a kill did.
struct JournalMend {
    bool cut = false;  // the output ended inside the noted block and was cut back
    uint64_t cut_to = 0;
    bool landed = false;  // the noted change is whole in the output
};
// Mends the output open as `fd` (`facts`) after the kill of the run whose
// journal says `state`: a block whose writing was cut short (the file ends
// inside it and holds its first bytes there) is cut back to where it
// began; bytes that are not the noted block's are kept; an output emptied
// and not yet given its palette gets it. Then the run's
// recording, if it kept one, is brought in step with the output: with the
// change's key when the change is whole, without it otherwise. The
// recording is rewritten through `scratch` beside it.
[[nodiscard]] Expected<JournalMend> mend_after_kill(const JournalState& state, int fd, const FileFacts& facts,
                                                    const std::string& scratch_token);

}  // namespace veltrin

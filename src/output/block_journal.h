// The note beside the output's real file that lets a later run mend what a
// kill left: a block torn in the middle cut back, the companions made again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sys/expected.h"
#include "sys/files.h"

namespace veltrin {

// The journal's path for the output: beside the file itself (a symbolic
// link resolved), named by its device and inode (".veltrin-DEV-INODE",
// short, so a long picture name still has room).
std::string block_journal_path(const std::string& output, const FileIdentity& file);

// What a journal says: the block about to take the file from `start` to
// `end` bytes, and the block's first bytes, so that a later run cuts only
// that block's torn remains, never blocks that came whole (from this or
// another state of the file).
struct JournalNote {
    FileIdentity file;
    uint64_t start = 0, end = 0;
    std::string_view first_bytes;  // at most kProofBytes are kept
};
inline constexpr std::size_t kProofBytes = 4096;

// One journal for the run's output. Written before every change of the
// file, removed once the change and its companions are done; one left
// behind means a kill came in between.
class BlockJournal {
public:
    BlockJournal() = default;
    BlockJournal(std::string path, bool durable) : path_(std::move(path)), durable_(durable) {}

    // Writes the note, replacing one there. Durable: synced, with its
    // folder, before it returns.
    [[nodiscard]] Outcome note(const JournalNote& note);
    // Removes it (durable: and syncs the folder); nothing when there is none.
    [[nodiscard]] Outcome clear();
    const std::string& path() const { return path_; }
    // Someone else (the write helper) removes the note.
    void forget() { noted_ = false; }

private:
    std::string path_;
    bool durable_ = false;
    bool noted_ = false;
};

// What a journal left by an earlier run did to the file.
struct JournalMend {
    bool found = false;           // there was a journal of ours: the companions may be out of step
    bool cut = false;             // the file ended inside the noted block and was cut back
    uint64_t cut_to = 0;
    bool unproven = false;        // it noted a block the file does not hold: left as it is
};

// Reads the journal at `path` for the file open as `fd` (with `facts`). When
// the file ends inside the block it notes and holds that block's first
// bytes, the file is cut back to where the block began; a block that came
// whole, or bytes that are not the noted block's, are kept. The journal is
// removed either way; one that is not a journal is left alone.
[[nodiscard]] Expected<JournalMend> mend_from_journal(const std::string& path, int fd, const FileFacts& facts);

}  // namespace veltrin

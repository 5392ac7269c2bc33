// The block journal: written before a change, read and removed by the next run.
#include "output/block_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "sys/fd_io.h"

namespace veltrin {

namespace {

// Lets a later run undo a block that was only partly written. note() records the file's identity,
// the block's range and its first bytes in a side file, and clear() removes that file again. When
// a run ends between the two, mend_from_journal() reads what was left, checks it against the
// output and cuts the output back to the block's start.
constexpr std::string_view kMagic = "veltrin block journal 2\n";

struct Fields {
    unsigned long long device = 0, inode = 0, start = 0, end = 0, proof = 0;
};

std::string journal_text(const JournalNote& note) {
    const std::string_view proof = note.first_bytes.substr(0, kProofBytes);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%llu %llu %llu %llu %zu\n",
                                static_cast<unsigned long long>(note.file.device),
                                static_cast<unsigned long long>(note.file.inode),
                                static_cast<unsigned long long>(note.start), static_cast<unsigned long long>(note.end),
                                proof.size());
    std::string text(kMagic);
    text.append(line, static_cast<std::size_t>(n));
    text.append(proof);
    return text;
}

// The numbers after the magic line and where the proof bytes begin, or
// false when the bytes are not a journal of this kind.
bool parse_journal(std::string_view text, Fields& f, std::string_view& proof) {
    if (!text.starts_with(kMagic)) return false;
    const char* p = text.data() + kMagic.size();
    const char* const end = text.data() + text.size();
    for (unsigned long long* field : {&f.device, &f.inode, &f.start, &f.end, &f.proof}) {
        const auto [next, error] = std::from_chars(p, end, *field);
        // Each number needs a separator after it, so text that stops inside a number is refused.
        if (error != std::errc{} || next == end || (*next != ' ' && *next != '\n')) return false;
        p = next + 1;
    }
    // The proof must fill the rest exactly, which refuses a journal cut short while being written.
    if (f.start > f.end || static_cast<unsigned long long>(end - p) != f.proof) return false;
    proof = std::string_view(p, static_cast<std::size_t>(f.proof));
    return true;
}

}  // namespace

std::string block_journal_path(const std::string& output, const FileIdentity& file) {
    char name[48];
    std::snprintf(name, sizeof name, ".veltrin-%llx-%llx", static_cast<unsigned long long>(file.device),
                  static_cast<unsigned long long>(file.inode));
    return folder_of(resolved_path(output)) + name;
}

Outcome BlockJournal::note(const JournalNote& note) {
    const std::string text = journal_text(note);
    Expected<UniqueFd> fd = open_own_file(path_);
    if (fd.failed()) return fd.outcome();
    noted_ = true;
    // Emptied only when a note is left there: on ext4 a truncation to 0
    // makes the close wait for the data to reach the disk, which would
    // double the time of a scripted run's every export.
    Expected<FileFacts> facts = facts_of(fd->get());
    Outcome written = facts.ok() ? Outcome{} : facts.outcome();
    if (written.ok() && facts->size != 0) written = truncate_file(fd->get(), 0);
    if (written.ok()) written = write_fully_at(fd->get(), 0, text);
    if (written.ok() && durable_) written = sync_data(fd->get());
    if (Outcome closed = fd->close(); written.ok()) written = std::move(closed);
    if (written.ok() && durable_) written = sync_folder_of(path_);
    return written;
}

Outcome BlockJournal::clear() {
    if (!noted_) return {};
    noted_ = false;
    Outcome removed = remove_name(path_);
    if (removed.ok() && durable_) removed = sync_folder_of(path_);
    return removed;
}

Expected<JournalMend> mend_from_journal(const std::string& path, int fd, const FileFacts& facts) {
    JournalMend mend;
    const Expected<std::string> read = read_whole_file(path);
    if (read.failed()) return mend;  // no journal
    const std::string& bytes = read.value();
    Fields f;
    std::string_view proof;
    if (!parse_journal(bytes, f, proof)) return mend;  // not ours: left alone
    mend.found = true;
    const uint64_t size = facts.size;
    if (f.device == facts.identity.device && f.inode == facts.identity.inode && size > f.start && size < f.end) {
        // The noted block's first bytes, as far as the file holds them, must be there.
        const std::size_t present = static_cast<std::size_t>(std::min<uint64_t>(proof.size(), size - f.start));
        if (present > 0 && holds_at(fd, static_cast<off_t>(f.start), proof.substr(0, present))) {
            if (Outcome cut = truncate_file(fd, f.start); cut.failed()) return cut;
            mend.cut = true;
            mend.cut_to = f.start;
        } else {
            mend.unproven = true;
        }
    }
    if (Outcome removed = remove_name(path); removed.failed()) return removed;
    return mend;
}

}  // namespace veltrin

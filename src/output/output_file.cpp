// The output object: claim, begin, append, undo, finish, withdraw.
#include "output/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "output/existing_output.h"
#include "output/previous_output.h"
#include "sys/fd_io.h"
#include "sys/file_lock.h"
#include "sys/name_lock.h"
#include "sys/signal_hold.h"

namespace veltrin {

namespace {

// How long a second run waits for the helper of a killed run to undo its block.
constexpr auto kHelperGrace = std::chrono::seconds(2);

// The name under which a kept copy is written when the file system has no
// unnamed files, and for the moment between naming the copy and putting it
// in place: short, beside the copy, and known to the next run on the same output.
std::string scratch_name(const std::string& output, const FileIdentity& file);

// A name as one file has it, also for a file that is not there yet: its
// folder resolved, and its own name.
std::string canonical_name(const std::string& path) {
    if (facts_at(path).ok()) return resolved_path(path);
    const std::string folder = folder_of(path);
    const std::string resolved = resolved_path(folder.empty() ? "." : folder);
    return resolved + "/" + path.substr(folder.size());
}

std::string scratch_name(const std::string& output, const FileIdentity& file) {
    char name[64];
    std::snprintf(name, sizeof name, ".veltrin-copy-%llx-%llx", static_cast<unsigned long long>(file.device),
                  static_cast<unsigned long long>(file.inode));
    return folder_of(canonical_name(previous_output_name(output))) + name;
}

struct Role {
    std::string path;
    const char* role;
};

// One line when two of the files are one; success when they all differ.
Outcome refuse_same_files(const std::vector<Role>& files) {
    std::vector<Expected<FileFacts>> facts;
    for (const Role& file : files) facts.push_back(facts_at(file.path));
    for (std::size_t a = 0; a < files.size(); ++a) {
        for (std::size_t b = a + 1; b < files.size(); ++b) {
            const bool both = facts[a].ok() && facts[b].ok();
            const bool same = both ? facts[a]->identity == facts[b]->identity
                                   : !facts[a].ok() && !facts[b].ok() &&
                                         canonical_name(files[a].path) == canonical_name(files[b].path);
            if (same) {
                return Outcome::failure("'" + files[a].path + "' (" + files[a].role + ") and '" + files[b].path + "' (" +
                                        files[b].role + ") are the same file; nothing was changed");
            }
        }
    }
    return {};
}

Outcome refuse_busy(const std::string& path, int holder, bool running) {
    const std::string process = holder > 0 ? " (process " + std::to_string(holder) + ")" : "";
    const std::string why = running || holder == 0
                                ? "is in use by another veltrin run" + process
                                : "is still held by the write helper of a veltrin run that ended" + process;
    return Outcome::failure("'" + path + "' " + why + "; nothing was changed", EWOULDBLOCK);
}

// The lock for the run's whole length; a lock whose run has died while its
// write helper finishes is waited for, briefly.
Outcome lock_output(const std::string& path, int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kHelperGrace;
    int holder = 0;
    for (;;) {
        Outcome locked = try_lock_exclusive(fd);
        if (locked.ok()) return {};
        holder = lock_holder(fd);
        // A run that lives is not waited for; what is left of a killed one soon goes.
        if (process_running(holder) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return refuse_busy(path, holder, process_running(holder));
}

Outcome cannot_create(const std::string& path, const Outcome& reason) {
    return reason.in_context("cannot create '" + path + "': ", "; VELTRIN_OUTPUT=FILE writes the output elsewhere");
}

}  // namespace

std::string companion_name(const std::string& output, std::string_view extension) {
    const std::string stem = output.ends_with(".s") ? output.substr(0, output.size() - 2) : output;
    return stem + "." + std::string(extension);
}

Expected<OutputFile> OutputFile::claim(const OutputNames& names, const OutputSettings& settings,
                                       std::vector<std::string>& notes) {
    const std::string& path = names.output;
    const std::string header = companion_name(path, "h"), include = companion_name(path, "inc");
    std::vector<Role> roles = {{names.picture, "the picture"},
                               {path, "the output"},
                               {previous_output_name(path), "where the previous output is kept"},
                               {header, "the C header beside the output"},
                               {include, "the assembler include beside the output"},
                               {previous_output_name(header), "where the previous C header is kept"},
                               {previous_output_name(include), "where the previous assembler include is kept"}};
    if (!names.recording.empty()) roles.push_back({names.recording, "the key recording (VELTRIN_RECORD)"});
    if (Outcome same = refuse_same_files(roles); same.failed()) return same;

    OutputFile file;
    file.path_ = path;
    file.settings_ = settings;
    // The name first: a second run is refused even while the file does not exist.
    Expected<UniqueFd> name_lock = hold_name(canonical_name(path));
    // A holder that cannot be found is ending this very moment: its name is
    // about to be free.
    const auto deadline = std::chrono::steady_clock::now() + kHelperGrace;
    while (name_lock.failed() && name_lock.outcome().error_number() == EADDRINUSE) {
        const int holder = name_holder(canonical_name(path));
        if (process_running(holder) || std::chrono::steady_clock::now() >= deadline) return refuse_busy(path, holder, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        name_lock = hold_name(canonical_name(path));
    }
    if (name_lock.failed()) return name_lock.outcome();
    file.name_lock_ = std::move(name_lock.value());

    Expected<UniqueFd> opened = open_existing(path, OpenFor::kUpdate);
    if (opened.failed() && opened.outcome().error_number() == ENOENT) {
        opened = create_unnamed_beside(path);
        file.unnamed_ = opened.ok();
        if (opened.failed() && opened.outcome().error_number() == EOPNOTSUPP) {
            opened = open_or_create(path);
            file.created_ = opened.ok();
        }
    }
    if (opened.failed()) {
        const int e = opened.outcome().error_number();
        return cannot_create(path, e == ENXIO ? Outcome::failure("not a regular file", ENXIO) : opened.outcome());
    }
    file.fd_ = std::move(opened.value());
    Expected<FileFacts> facts = facts_of(file.fd_.get());
    if (facts.failed()) return cannot_create(path, facts.outcome());
    if (!facts->regular) {
        file.withdraw();
        return cannot_create(path, Outcome::failure("not a regular file"));
    }
    file.identity_ = facts->identity;
    if (Outcome locked = lock_output(path, file.fd_.get()); locked.failed()) return locked;
    if (Outcome appending = append_only(file.fd_.get()); appending.failed()) return cannot_create(path, appending);

    if (!file.unnamed_) {
        // A journal left by a run killed with its helper: a torn block goes,
        // and the companions may describe the file as it was before.
        const std::string journal = block_journal_path(path, file.identity_);
        Expected<JournalMend> mend = mend_from_journal(journal, file.fd_.get(), facts.value());
        if (mend.failed()) {
            return mend.outcome().in_context("cannot cut back the torn last block of '" + path + "': ");
        }
        if (mend->cut) {
            notes.push_back("'" + path + "' ended inside a block whose writing was killed; cut back to its " +
                            std::to_string(mend->cut_to) + " bytes of whole blocks");
        }
        file.companions_stale_ = mend->found;
        // A kept copy's scratch name left by a killed run.
        (void)remove_name(scratch_name(path, file.identity_));  // a name that cannot go stays a hidden file, nothing more
        file.journal_ = BlockJournal(journal, settings.durable_writes);
    }
    return file;
}

OutputFile::~OutputFile() = default;

void OutputFile::write_durably(bool durable) {
    settings_.durable_writes = durable;
    if (!journal_.path().empty()) journal_ = BlockJournal(journal_.path(), durable);
}

Outcome OutputFile::still_named(std::string_view what) const {
    Expected<FileFacts> now = facts_at(path_);
    if (now.ok() && now->identity == identity_) return {};
    return Outcome::failure("'" + path_ + "' was moved or removed since this run opened it; " + std::string(what),
                            now.ok() ? 0 : now.outcome().error_number());
}

Outcome OutputFile::begin(std::string_view palette, std::string_view label, std::vector<std::string>& warnings) {
    if (!unnamed_) {
        if (Outcome named = still_named("nothing was written"); named.failed()) return named;
    }
    Expected<FileFacts> facts = facts_of(fd_.get());
    if (facts.failed()) return facts.outcome().in_context("cannot create '" + path_ + "': ");
    if (settings_.append && facts->size != 0) {
        auto refusal = [&](const Outcome& reason) {
            return reason.in_context("cannot append to '" + path_ + "': ", " (VELTRIN_APPEND)");
        };
        std::string text;
        if (Outcome read = read_whole_descriptor(fd_.get(), text); read.failed()) return refusal(read);
        OutputBlocks blocks;
        if (Outcome parsed = parse_output_blocks(text, palette, label, blocks); parsed.failed()) return refusal(parsed);
        // A block more would wrap the 16-bit counter and repeat block 0's labels.
        if (blocks.blocks > 0xFFFF) {
            return refusal(Outcome::failure("it holds 65536 blocks, the most whose labels differ"));
        }
        first_block_ = static_cast<uint16_t>(blocks.blocks);
        holds_empty_tile_ = blocks.empty_tile;
        return companions_stale_ ? write_companions() : Outcome{};
    }

    KeptCopy kept;
    if (!unnamed_) {
        if (Outcome copied = keep_previous_output(path_, fd_.get(), palette, scratch_name(path_, identity_), kept);
            copied.failed()) {
            return copied.in_context("cannot copy '" + path_ + "' to '" + previous_output_name(path_) + "': ",
                                     "; '" + path_ + "' is left as it was");
        }
    }
    // Ctrl+C, SIGTERM and SIGHUP wait until the palette is in: truncating a
    // large earlier output takes long enough for one to land between the
    // truncation and the palette and leave an empty file.
    const SignalHold hold;
    Outcome written;
    // An empty file (the one the claim just made) is not truncated: on ext4
    // a truncation to 0 makes the next close wait for the data to be
    // written out, which would cost the first export's close ~10 ms.
    if (facts->size != 0) written = truncate_file(fd_.get(), 0);
    if (written.ok()) written = write_fully(fd_.get(), palette.data(), palette.size());
    if (written.ok() && settings_.durable_writes) written = sync_data(fd_.get());
    if (written.ok() && unnamed_) {
        written = name_file(fd_.get(), path_);
        if (written.failed() && written.error_number() == EEXIST) {
            return Outcome::failure("'" + path_ + "' was made by another program while this run waited; nothing was changed",
                                    EEXIST);
        }
        if (written.ok()) {
            unnamed_ = false;
            journal_ = BlockJournal(block_journal_path(path_, identity_), settings_.durable_writes);
        }
    }
    if (written.ok() && settings_.durable_writes) written = sync_folder_of(path_);
    if (written.failed()) return written.in_context("cannot create '" + path_ + "': ");
    if (kept.made) {
        const std::string copy = previous_output_name(path_);
        const uint64_t count = count_block_headers(copy);
        warnings.push_back("the previous '" + path_ + "' (" + std::to_string(count) + (count == 1 ? " block" : " blocks") +
                           ") is kept as '" + copy + "'" + (kept.replaced_older ? ", replacing the older copy" : ""));
    }
    companions_stale_ = true;
    return settings_.durable_writes ? write_companions() : Outcome{};
}

Expected<ExportMark> OutputFile::append(BlockSource& source, uint64_t size, std::string_view head, ExportMark facts) {
    if (Outcome named = still_named("block " + std::to_string(facts.number) + " was not written"); named.failed()) {
        return named;
    }
    Expected<FileFacts> now = facts_of(fd_.get());
    if (now.failed()) return now.outcome();
    facts.start = now->size;
    facts.end = now->size + size;
    // The journal before the block's first byte; without one (a folder that
    // is not writable) the block goes on unguarded against a kill of both.
    const bool journaled = journal_.note({identity_, facts.start, facts.end, head}).ok();
    // A scripted run's helper removes the journal once the block is whole or
    // undone, so a kill of the run alone leaves none; a run with a display
    // keeps it until the companions are written too.
    const char* helper_removes = journaled && !settings_.durable_writes ? journal_.path().c_str() : nullptr;
    Outcome written = write_whole(fd_.get(), source, static_cast<off_t>(facts.start), helper_removes, name_lock_.get());
    if (helper_removes != nullptr) journal_.forget();
    if (written.ok() && settings_.durable_writes) written = sync_data(fd_.get());
    if (written.failed()) {
        // The block was cut back; a failed sync may leave it: take it out.
        (void)truncate_file(fd_.get(), facts.start);  // the failure already reported stands
        if (journaled) (void)journal_.clear();
        return written.in_context("cannot write '" + path_ + "': ");
    }
    blocks_.push_back(facts);
    if (facts.with_empty_tile) holds_empty_tile_ = true;
    if (Outcome done = changed(); done.failed()) return done.in_context("cannot write '" + path_ + "': ");
    return facts;
}

Outcome OutputFile::undo(const ExportMark& mark, std::string_view text) {
    if (still_named("").failed()) {
        const bool gone = facts_at(path_).failed();
        return Outcome::failure(gone ? "'" + path_ + "' is gone" : "'" + path_ + "' was changed since it was written");
    }
    Expected<FileFacts> now = facts_of(fd_.get());
    const bool same = now.ok() && now->size == mark.end && mark.end - mark.start == text.size() &&
                      holds_at(fd_.get(), static_cast<off_t>(mark.start), text);
    if (!same) return Outcome::failure("'" + path_ + "' was changed since it was written");
    const SignalHold hold;
    (void)journal_.note({identity_, mark.start, mark.end, text.substr(0, kProofBytes)});  // unguarded without one
    Outcome cut = truncate_file(fd_.get(), mark.start);
    if (cut.ok() && settings_.durable_writes) cut = sync_data(fd_.get());
    if (cut.failed()) return cut.in_context("cannot truncate '" + path_ + "': ");
    if (!blocks_.empty()) blocks_.pop_back();
    if (mark.with_empty_tile) holds_empty_tile_ = false;
    return changed();
}

Outcome OutputFile::changed() {
    companions_stale_ = true;
    // A scripted run writes its companions once, at its end: a kill in
    // between leaves them describing another length of the file, and the
    // next run makes them again.
    if (!settings_.durable_writes) return journal_.clear();
    if (Outcome written = write_companions(); written.failed()) return written;
    return journal_.clear();
}

Outcome OutputFile::write_companions() {
    companions_stale_ = false;
    return {};
}

Outcome OutputFile::finish() {
    if (!fd_ || unnamed_) return {};
    // A file moved away keeps its whole blocks; its companions stay as they were.
    if (still_named("").failed()) return journal_.clear();
    Outcome done;
    if (!settings_.durable_writes) done = sync_data(fd_.get());
    if (done.ok() && companions_stale_) done = write_companions();
    if (done.ok()) done = journal_.clear();
    return done.in_context("cannot write '" + path_ + "': ");
}

void OutputFile::withdraw() {
    // An unnamed file goes with its descriptor; a file the claim named is
    // removed while it is still empty.
    if (created_ && fd_) {
        Expected<FileFacts> facts = facts_of(fd_.get());
        if (facts.ok() && facts->size == 0) (void)remove_name(path_);  // nothing of the user's is in it
    }
    created_ = false;
    fd_.reset();
    name_lock_.reset();
}

}  // namespace veltrin

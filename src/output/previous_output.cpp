// Keeping the previous output: compare, copy to an unnamed file, name it, rename.
#include "output/previous_output.h"

#include <cerrno>

#include "sys/fd_io.h"
#include "sys/signal_hold.h"

namespace veltrin {

namespace {

// True when the file holds exactly `text`; false also on a read error, which then shows in the copy.
bool same_bytes(int fd, uint64_t size, std::string_view text) {
    return size == text.size() && holds_at(fd, 0, text);
}

// The copy's file, without a name when the file system allows it, else
// under `scratch`.
Expected<UniqueFd> copy_file(const std::string& copy, const std::string& scratch, bool& unnamed) {
    Expected<UniqueFd> made = create_unnamed_beside(copy);
    unnamed = made.ok();
    if (made.ok() || made.outcome().error_number() != EOPNOTSUPP) return made;
    if (Outcome removed = remove_name(scratch); removed.failed()) return removed;
    return open_own_file(scratch);
}

}  // namespace

std::string previous_output_name(const std::string& path) { return path + "~"; }

Expected<KeptCopy> keep_previous_output(const std::string& path, int fd, std::string_view new_text, const std::string& scratch,
                                        bool durable) {
    Expected<FileFacts> facts = facts_of(fd);
    if (facts.failed()) return facts.outcome();
    // An empty file holds nothing to keep, and must not replace a copy that does.
    if (!facts->regular || facts->size == 0 || same_bytes(fd, facts->size, new_text)) return KeptCopy{};

    const std::string copy = previous_output_name(path);
    // A signal that would end the run waits until the copy is in place.
    const SignalHold hold;
    bool unnamed = false;
    Expected<UniqueFd> target = copy_file(copy, scratch, unnamed);
    if (target.failed()) return target.outcome();
    Outcome copied = copy_contents(fd, target->get());
    if (copied.ok()) copied = take_mode_and_owner(target->get(), facts.value());
    if (copied.ok() && durable) copied = sync_data(target->get());
    if (copied.ok() && unnamed) {
        // A name left by a run killed just here goes first.
        if (Outcome removed = remove_name(scratch); removed.failed()) copied = removed;
        if (copied.ok()) copied = name_file(target->get(), scratch);
    }
    if (Outcome closed = target->close(); copied.ok()) copied = std::move(closed);
    const bool replaces = facts_at(copy).ok();
    if (copied.ok()) copied = replace_name(scratch, copy);
    if (copied.ok() && durable) copied = sync_folder_of(copy);
    if (copied.failed()) {
        (void)remove_name(scratch);  // the failure already reported stands
        return copied;
    }
    return KeptCopy{true, replaces};
}

}  // namespace veltrin

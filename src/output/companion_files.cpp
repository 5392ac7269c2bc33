// The companions on the disk: written whole once, then in place at the cost of the change.
#include "output/companion_files.h"

#include <algorithm>
#include <optional>

#include "output/previous_output.h"
#include "sys/fd_io.h"

namespace veltrin {

namespace {

// The companion's path beside `output`; beside a kept copy ("x.s~") the kept companion's ("x.h~").
std::string path_beside(const std::string& output, Companion companion) {
    if (!output.ends_with("~")) return companion_path(output, companion_extension(companion));
    return previous_output_name(companion_path(output.substr(0, output.size() - 1), companion_extension(companion)));
}

// The text `text` at `path`, compared first and written whole where it
// differs: at `real`, where the path leads, when that is known.
Outcome write_if_different(const std::string& path, const std::string& real, Companion companion, const std::string& text,
                           const CompanionWrite& how) {
    const std::string& at = real.empty() ? path : real;
    if (const Expected<std::string> held = read_whole_file(at); held.ok() && held.value() == text) return {};
    const std::string target = real.empty() ? resolved_path(path) : real;
    const std::string scratch = how.scratch ? how.scratch(folder_of(target)) + std::string(companion_extension(companion)) : "";
    if (Outcome written = write_file_whole(target, text, how.durable, scratch, true); written.failed()) {
        return written.in_context("cannot write '" + path + "': ");
    }
    return {};
}

// Whether the file at `path` is still the one `left` describes: nobody wrote, cut or replaced it since.
bool as_left(const std::string& path, const FileFacts& left) {
    const Expected<FileFacts> now = facts_at(path);
    return now.ok() && now->identity == left.identity && now->size == left.size && now->modified == left.modified;
}

}  // namespace

Outcome companions_written_whole(const std::string& output, const OutputModel& model, const CompanionWrite& how) {
    for (const Companion companion : kCompanions) {
        if (Outcome written = write_if_different(path_beside(output, companion), {}, companion, companion_text(companion, model), how);
            written.failed()) {
            return written;
        }
    }
    return {};
}

Outcome CompanionFiles::bring_in_step(const std::string& output, const OutputModel& model, const CompanionWrite& how) {
    if (output != output_) let_go();
    output_ = output;
    blocks_kept_ = std::min(blocks_kept_, model.blocks.size());
    for (std::size_t i = 0; i < std::size(kCompanions); ++i) {
        const std::string path = path_beside(output, kCompanions[i]);
        Written& written = written_[i];
        std::optional<Outcome> done;
        const std::string& real = how.real[i];
        if (how.in_place && written.fd.valid() && as_left(real.empty() ? path : real, written.left)) {
            done = in_place(kCompanions[i], model, how.durable, written);
            if (done && done->failed()) *done = done->in_context("cannot write '" + path + "': ");
        }
        if (!done) done = whole(path, kCompanions[i], model, how, written);
        if (done->failed()) {
            let_go();  // what is on the disk now is unknown: compared whole next time
            return *done;
        }
    }
    blocks_kept_ = model.blocks.size();
    return {};
}

void CompanionFiles::blocks_cut_to(std::size_t blocks) { blocks_kept_ = std::min(blocks_kept_, blocks); }

void CompanionFiles::let_go() {
    for (Written& written : written_) written = {};
    blocks_kept_ = 0;
}

Outcome CompanionFiles::whole(const std::string& path, Companion companion, const OutputModel& model,
                              const CompanionWrite& how, Written& written) {
    written = {};  // closed first: the file is replaced under its name
    std::string text;
    append_companion_top(text, companion, model);
    written.top = text;
    append_companion_before_blocks(text, companion, model);
    written.before = text.substr(written.top.size());
    written.block_ends.reserve(model.blocks.size());
    for (const BlockRecord& block : model.blocks) {
        append_companion_block(text, companion, model, block);
        written.block_ends.push_back(text.size());
    }
    append_companion_tail(text, companion, model);
    const std::string& real = how.real[static_cast<std::size_t>(companion)];
    if (Outcome done = write_if_different(path, real, companion, text, how); done.failed()) return done;
    if (!how.in_place) return {};
    // Kept open for the next change; one that cannot be is written whole again then.
    Expected<UniqueFd> opened = open_existing(real.empty() ? path : real, OpenFor::kUpdate);
    if (opened.failed()) return {};
    Expected<FileFacts> facts = facts_of(opened->get());
    if (facts.failed() || !facts->regular || facts->size != text.size()) return {};
    // Written whole and synced: its changes from now on are a few small pages.
    forget_cached_pages(opened->get());
    written.fd = std::move(opened.value());
    written.left = facts.value();
    return {};
}

std::optional<Outcome> CompanionFiles::in_place(Companion companion, const OutputModel& model, bool durable,
                                                Written& written) {
    std::string top;
    append_companion_top(top, companion, model);
    std::string before;
    append_companion_before_blocks(before, companion, model);
    // A top of another length (the file's size has a digit more) or another
    // start (the empty tile came or went) moves every block: written whole.
    if (top.size() != written.top.size() || before != written.before) return std::nullopt;
    const std::size_t kept = blocks_kept_;
    const uint64_t from = kept == 0 ? top.size() + before.size() : written.block_ends[kept - 1];
    written.block_ends.resize(kept);
    std::string rest;
    uint64_t end = from;
    for (std::size_t i = kept; i < model.blocks.size(); ++i) {
        append_companion_block(rest, companion, model, model.blocks[i]);
        written.block_ends.push_back(end + rest.size());
    }
    append_companion_tail(rest, companion, model);
    const int fd = written.fd.get();
    Outcome done;
    if (top != written.top) done = write_fully_at(fd, 0, top);
    if (done.ok()) done = write_fully_at(fd, static_cast<off_t>(from), rest);
    if (done.ok() && from + rest.size() < written.left.size) done = truncate_file(fd, from + rest.size());
    if (done.ok() && durable) done = sync_data(fd);
    Expected<FileFacts> facts = done.ok() ? facts_of(fd) : Expected<FileFacts>(done);
    if (facts.failed()) return facts.outcome();
    written.left = facts.value();
    written.top = std::move(top);
    return Outcome{};
}

}  // namespace veltrin

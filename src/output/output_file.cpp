// The output object: claim, begin, append, undo, finish, withdraw.
#include "output/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "output/asm_source.h"
#include "output/block_table.h"
#include "output/companions.h"
#include "output/existing_output.h"
#include "output/key_recording.h"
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

// What the NAME.h at `header` records, when it is there and reads as one for `label`.
std::optional<CompanionRecord> recorded(const std::string& header, std::string_view label) {
    const Expected<std::string> text = read_whole_file(header);
    if (text.failed()) return std::nullopt;
    Expected<CompanionRecord> record = read_companion_header(text.value(), label);
    if (record.failed()) return std::nullopt;
    return std::move(record.value());
}

// Whether a record describes the file as `model` read it from its bytes.
bool describes(const CompanionRecord& record, const OutputModel& model) {
    if (record.bytes != model.bytes() || record.syntax != model.syntax || record.blocks.size() != model.blocks.size()) {
        return false;
    }
    for (std::size_t i = 0; i < model.blocks.size(); ++i) {
        const BlockRecord& b = model.blocks[i];
        const CompanionRecord::Block& r = record.blocks[i];
        if (r.number != b.number || r.width_tiles != b.width_tiles || r.height_tiles != b.height_tiles ||
            r.first_tile != b.first_tile) {
            return false;
        }
    }
    return true;
}

std::string flavour_name(AsmSyntax syntax) {
    return syntax == AsmSyntax::kGnu ? "GNU as's flavour (VELTRIN_SYNTAX=gnu)" : "the \"$\" flavour";
}

// The line for an append under other switches than the file's blocks were
// made with; empty when they agree.
std::string switch_difference(const OutputSwitches& file, const OutputSwitches& run) {
    auto differs = [](bool in_file, const char* name) {
        return in_file ? std::string("it was made with ") + name + ", this run is without " + name
                       : std::string("it was made without ") + name + ", this run has " + name;
    };
    if (file.sprite_mode != run.sprite_mode) return differs(file.sprite_mode, "-s");
    if (file.empty_first_tile != run.empty_first_tile) return differs(file.empty_first_tile, "-f");
    if (file.unique_tiles != run.unique_tiles) return differs(file.unique_tiles, "VELTRIN_TILES=unique");
    if (file.sprite_pieces != run.sprite_pieces) return differs(file.sprite_pieces, "VELTRIN_SPRITES=pieces");
    return {};
}

// Room for one block more: 65536 blocks use up the 16-bit numbers, and a
// next one would repeat block 0's labels.
Outcome room_for_block(uint64_t blocks) {
    if (blocks > 0xFFFF) return Outcome::failure("it holds 65536 blocks, the most whose labels differ");
    return {};
}

// Why a laid-out block cannot be written: a tile index its words cannot hold.
std::string index_refusal(const LaidOutBlock& layout, uint16_t number) {
    if (layout.index_limit == kNameTableTiles) {
        return "block " + std::to_string(number) + " would need tile " + std::to_string(layout.index_past_limit) +
               ", past the 2047 a name-table entry's 11 bits index (VELTRIN_TILES=unique); block " +
               std::to_string(number) + " was not written";
    }
    return "block " + std::to_string(number) + " would start a piece at tile " + std::to_string(layout.index_past_limit) +
           ", past the 65535 its table's words hold (VELTRIN_SPRITES=pieces); block " + std::to_string(number) +
           " was not written";
}

TileOrder order_of(const OutputSwitches& switches) { return switches.sprite_mode ? TileOrder::kSprite : TileOrder::kMap; }

}  // namespace

Expected<Report<OutputFile>> OutputFile::claim(const OutputNames& names, const OutputSettings& settings) {
    const std::string& path = names.output;
    const std::string header = companion_path(path, kHeaderExtension), include = companion_path(path, kIncludeExtension);
    const std::string table = companion_path(path, kBlockTableExtension);
    std::vector<Role> roles = {{names.picture, "the picture"},
                               {path, "the output"},
                               {previous_output_name(path), "where the previous output is kept"},
                               {header, "the C header beside the output"},
                               {include, "the assembler include beside the output"},
                               {previous_output_name(header), "where the previous C header is kept"},
                               {previous_output_name(include), "where the previous assembler include is kept"},
                               {table, "the block table beside the output"},
                               {previous_output_name(table), "where the previous block table is kept"}};
    if (!names.recording.empty()) {
        roles.push_back({names.recording, "the key recording (VELTRIN_RECORD)"});
        roles.push_back({recorded_switches_name(names.recording), "where the key recording's switches are kept"});
    }
    if (Outcome same = refuse_same_files(roles); same.failed()) return same;

    Report<OutputFile> claimed{OutputFile(), {}};
    OutputFile& file = claimed.value;
    file.path_ = path;
    file.settings_ = settings;
    file.picture_ = names.picture;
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
        // The journal's and the scratch copy's names are known only now; a
        // recording under one of them would be overwritten by the other.
        if (!names.recording.empty()) {
            if (Outcome same = refuse_same_files({{names.recording, "the key recording (VELTRIN_RECORD)"},
                                                  {journal, "the journal of the output's next block"},
                                                  {scratch_name(path, file.identity_), "where the previous output is copied"}});
                same.failed()) {
                file.withdraw();
                return same;
            }
        }
        Expected<JournalMend> mend = mend_from_journal(journal, file.fd_.get(), facts.value());
        if (mend.failed()) {
            return mend.outcome().in_context("cannot cut back the torn last block of '" + path + "': ");
        }
        if (mend->cut) {
            claimed.warnings.push_back("'" + path + "' ended inside a block whose writing was killed; cut back to its " +
                            std::to_string(mend->cut_to) + " bytes of whole blocks");
        }
        file.companions_stale_ = mend->found;
        // A kept copy's scratch name left by a killed run.
        (void)remove_name(scratch_name(path, file.identity_));  // a name that cannot go stays a hidden file, nothing more
        file.journal_ = BlockJournal(journal, settings.durable_writes);
    }
    return claimed;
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

Expected<std::vector<std::string>> OutputFile::begin(const std::array<PaletteEntry, 16>& colours, std::string_view label) {
    std::string palette;
    append_palette_block(palette, label, colours);
    record_ = {};
    record_.empty_tile_due = settings_.switches.empty_first_tile;
    if (!unnamed_) {
        if (Outcome named = still_named("nothing was written"); named.failed()) return named;
    }
    Expected<FileFacts> facts = facts_of(fd_.get());
    if (facts.failed()) return facts.outcome().in_context("cannot create '" + path_ + "': ");
    if (settings_.append && facts->size != 0) {
        auto refusal = [&](const Outcome& reason) {
            return reason.in_context("cannot append to '" + path_ + "': ", " (VELTRIN_APPEND)");
        };
        const Expected<std::string> text = read_whole_descriptor(fd_.get());
        if (text.failed()) return refusal(text.outcome());
        Expected<OutputModel> parsed = parse_output_blocks(text.value(), palette, label, order_of(settings_.switches));
        if (parsed.failed()) return refusal(parsed.outcome());
        OutputModel& model = parsed.value();
        if (Outcome room = room_for_block(model.blocks.size()); room.failed()) return refusal(room);
        if (model.syntax != settings_.syntax) {
            return refusal(Outcome::failure("it is in " + flavour_name(model.syntax) + ", this run writes " +
                                            flavour_name(settings_.syntax) + "; nothing was changed"));
        }
        const std::optional<CompanionRecord> record = recorded(companion_path(path_, kHeaderExtension), label);
        if (record) recall_companion(model, *record);
        if (!model.blocks.empty()) {
            OutputSwitches made = model.switches;
            // Without a record the file's blocks do not tell their order.
            if (!record) made.sprite_mode = made.sprite_pieces || settings_.switches.sprite_mode;
            if (const std::string differs = switch_difference(made, settings_.switches); !differs.empty()) {
                return refusal(Outcome::failure(differs + "; nothing was changed"));
            }
        }
        model.switches = settings_.switches;
        if (settings_.switches.unique_tiles) {
            Expected<UniqueTiles> collected = collect_tiles(text.value(), model);
            if (collected.failed()) return refusal(collected.outcome());
            tiles_ = std::move(collected.value());
        }
        if (model.picture.empty()) model.picture = picture_;
        model.output_name = path_;
        model_ = std::move(model);
        palette_ = palette;
        record_.blocks = static_cast<uint32_t>(model_.blocks.size());
        if (model_.empty_tile) record_.empty_tile_due = false;
        // Companions of another length of the file (a run killed before it
        // wrote them, or with them off) are made again now. The block table
        // comes after NAME.h: a kill between them leaves it short of what
        // NAME.h records, so it is compared whole.
        const Expected<std::string> table = read_whole_file(companion_path(path_, kBlockTableExtension));
        if (!record || !describes(*record, model_) || table.failed() || table.value() != block_table_text(model_)) {
            companions_stale_ = true;
        }
        if (companions_stale_) note_companions(write_companions());
        return std::vector<std::string>{};
    }

    const std::string written_palette = settings_.syntax == AsmSyntax::kGnu ? gnu_palette(palette) : std::string(palette);
    KeptCopy kept;
    if (!unnamed_) {
        if (Outcome copied = keep_previous_output(path_, fd_.get(), written_palette, scratch_name(path_, identity_), kept);
            copied.failed()) {
            return copied.in_context("cannot copy '" + path_ + "' to '" + previous_output_name(path_) + "': ",
                                     "; '" + path_ + "' is left as it was");
        }
        if (kept.made && settings_.companions) keep_companions(palette, label);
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
    if (written.ok()) written = write_fully(fd_.get(), written_palette.data(), written_palette.size());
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
    std::vector<std::string> warnings;
    if (kept.made) {
        const std::string copy = previous_output_name(path_);
        const uint64_t count = count_block_headers(copy);
        warnings.push_back("the previous '" + path_ + "' (" + std::to_string(count) + (count == 1 ? " block" : " blocks") +
                           ") is kept as '" + copy + "'" + (kept.replaced_older ? ", replacing the older copy" : ""));
    }
    model_ = new_output_model(std::string(label), picture_, path_, settings_.switches, settings_.syntax);
    palette_ = palette;
    companions_stale_ = true;
    if (settings_.durable_writes) note_companions(write_companions());
    return warnings;
}

void OutputFile::note_companions(const Outcome& written) {
    if (written.failed() && companions_failed_.ok()) companions_failed_ = written;
}

void OutputFile::keep_companions(std::string_view palette, std::string_view label) {
    const std::string header = companion_path(path_, kHeaderExtension), include = companion_path(path_, kIncludeExtension);
    const std::string table = companion_path(path_, kBlockTableExtension);
    const std::string kept_header = previous_output_name(header), kept_include = previous_output_name(include);
    const std::string kept_table = previous_output_name(table);
    // The companions as they stand go with the copy; a table an older run
    // did not write is made for it.
    const auto move_beside_copy = [&](const OutputModel* model) {
        note_companions(replace_name(header, kept_header).in_context("cannot keep '" + header + "' as '" + kept_header + "': "));
        note_companions(replace_name(include, kept_include).in_context("cannot keep '" + include + "' as '" + kept_include + "': "));
        if (facts_at(table).ok()) {
            note_companions(replace_name(table, kept_table).in_context("cannot keep '" + table + "' as '" + kept_table + "': "));
        } else if (model != nullptr) {
            note_companions(write_file_whole(kept_table, block_table_text(*model), settings_.durable_writes)
                                .in_context("cannot write '" + kept_table + "': "));
        } else {
            (void)remove_name(kept_table);  // one that cannot go describes an older copy, as before
        }
    };
    const std::optional<CompanionRecord> record = recorded(header, label);
    const Expected<std::string> text = read_whole_descriptor(fd_.get());
    Expected<OutputModel> parsed = text.ok() ? parse_output_blocks(text.value(), palette, label, TileOrder::kMap)
                                             : Expected<OutputModel>(text.outcome());
    if (parsed.ok()) {
        OutputModel& model = parsed.value();
        if (record) recall_companion(model, *record);
        model.output_name = path_;
        if (record && describes(*record, model) && facts_at(include).ok()) {
            move_beside_copy(&model);
            return;
        }
        // Companions that were never written, or describe another length:
        // the copy's are made from it.
        note_companions(write_file_whole(kept_header, companion_header_text(model), settings_.durable_writes)
                            .in_context("cannot write '" + kept_header + "': "));
        note_companions(write_file_whole(kept_include, companion_include_text(model), settings_.durable_writes)
                            .in_context("cannot write '" + kept_include + "': "));
        note_companions(write_file_whole(kept_table, block_table_text(model), settings_.durable_writes)
                            .in_context("cannot write '" + kept_table + "': "));
        return;
    }
    // Another picture's output (or no output at all): the companions that
    // stood beside it go with it; without them, none are left beside the copy.
    if (facts_at(header).ok() && facts_at(include).ok()) {
        move_beside_copy(nullptr);
        return;
    }
    (void)remove_name(kept_header);  // one that cannot go describes an older copy, as before
    (void)remove_name(kept_include);
    (void)remove_name(kept_table);
}

TileBlock OutputFile::block_for(PixelRect frame) const {
    return {frame.x, frame.y, frame.width, frame.height, record_.next_block(), settings_.switches.sprite_mode,
            record_.empty_tile_due, model_.label, settings_.syntax};
}

TileBlock OutputFile::block_of(const RunBlock& block) const {
    const PixelRect& f = block.frame;
    return {f.x, f.y, f.width, f.height, block.number, settings_.switches.sprite_mode, block.with_empty_tile,
            model_.label, settings_.syntax};
}

Outcome OutputFile::export_frame(const ScreenModel& screen, PixelRect frame) {
    if (Outcome room = room_for_block(record_.blocks); room.failed()) {
        return room.in_context("cannot write '" + path_ + "': ");
    }
    const TileBlock tiles = block_for(frame);
    RunBlock block{tiles.number, frame, tiles.empty_tile_first, 0, 0, static_cast<uint32_t>(block_tiles(tiles))};
    const std::optional<LaidOutBlock> layout = lay_out(screen, tiles, tiles_, model_.tiles());
    if (!layout) {
        TileBlockSource source(screen, tiles);
        if (Outcome written = append(source, source.size(), source.head(), block, {}); written.failed()) return written;
    } else {
        if (!layout->fits()) return Outcome::failure("cannot write '" + path_ + "': " + index_refusal(*layout, block.number));
        LaidOutBlockSource source(screen, tiles, *layout);
        if (Outcome written = append(source, source.size(), source.head(), block, layout->shape); written.failed()) {
            return written;
        }
        for (const TileRows& tile : layout->added) tiles_.add(tile);
        if (layout->shape.layout == BlockLayout::kNameTable) {
            block.tiles_added = static_cast<uint32_t>(layout->added.size());
        }
    }
    ++record_.blocks;
    record_.empty_tile_due = false;
    record_.tiles_written += block.tiles_added;
    record_.run_blocks.push_back(block);
    if (Outcome done = changed(); done.failed()) return done.in_context("cannot write '" + path_ + "': ");
    return {};
}

std::optional<LaidOutBlock> OutputFile::lay_out(const ScreenModel& screen, const TileBlock& tiles,
                                                const UniqueTiles& held, uint64_t file_tiles) const {
    if (settings_.switches.unique_tiles) return lay_out_name_table(screen, tiles, held, file_tiles);
    if (settings_.switches.sprite_pieces) return lay_out_pieces(screen, tiles, file_tiles);
    return std::nullopt;
}

int64_t OutputFile::tiles_frame_adds(const ScreenModel& screen, PixelRect frame) const {
    if (!settings_.switches.unique_tiles) return -1;
    return static_cast<int64_t>(lay_out_name_table(screen, block_for(frame), tiles_, model_.tiles()).added.size());
}

Outcome OutputFile::append(BlockSource& source, uint64_t size, std::string_view head, RunBlock& block,
                           const BlockShape& shape) {
    if (Outcome named = still_named("block " + std::to_string(block.number) + " was not written"); named.failed()) {
        return named;
    }
    Expected<FileFacts> now = facts_of(fd_.get());
    if (now.failed()) return now.outcome();
    block.start = now->size;
    block.end = now->size + size;
    // The journal before the block's first byte; without one (a folder that
    // is not writable) the block goes on unguarded against a kill of both.
    const bool journaled = journal_.note({identity_, block.start, block.end, head}).ok();
    // A scripted run's helper removes the journal once the block is whole or
    // undone, so a kill of the run alone leaves none; a run with a display
    // keeps it until the companions are written too.
    const char* helper_removes = journaled && !settings_.durable_writes ? journal_.path().c_str() : nullptr;
    Outcome written = write_whole(fd_.get(), source, static_cast<off_t>(block.start), size, helper_removes,
                                  name_lock_.get());
    if (helper_removes != nullptr) journal_.forget();
    if (written.ok() && settings_.durable_writes) written = sync_data(fd_.get());
    if (written.failed()) {
        // The block was cut back; a failed sync may leave it: take it out.
        (void)truncate_file(fd_.get(), block.start);  // the failure already reported stands
        if (journaled) (void)journal_.clear();
        return written.in_context("cannot write '" + path_ + "': ");
    }
    const PixelRect& f = block.frame;
    add_block(model_, static_cast<uint16_t>(f.width / 8), static_cast<uint16_t>(f.height / 8), f, shape);
    return {};
}

Outcome OutputFile::undo_last(const ScreenModel& screen) {
    if (record_.run_blocks.empty()) return Outcome::failure("no block of this run is left");
    const RunBlock& block = record_.run_blocks.back();
    if (still_named("").failed()) {
        const bool gone = facts_at(path_).failed();
        return Outcome::failure(gone ? "'" + path_ + "' is gone" : "'" + path_ + "' was changed since it was written");
    }
    const TileBlock tiles = block_of(block);
    // A laid-out block's text made again against the tiles the file held before it.
    const uint64_t before = model_.tiles() - block.tiles_added;
    UniqueTiles held = tiles_;
    held.keep_first(static_cast<std::size_t>(before));
    const std::optional<LaidOutBlock> layout = lay_out(screen, tiles, held, before);
    const std::string text = layout ? laid_out_block_text(screen, tiles, *layout) : tile_block_text(screen, tiles);
    Expected<FileFacts> now = facts_of(fd_.get());
    const bool same = now.ok() && now->size == block.end && block.end - block.start == text.size() &&
                      holds_at(fd_.get(), static_cast<off_t>(block.start), text);
    if (!same) return Outcome::failure("'" + path_ + "' was changed since it was written");
    const SignalHold hold;
    (void)journal_.note({identity_, block.start, block.end, std::string_view(text).substr(0, kProofBytes)});  // unguarded without one
    Outcome cut = truncate_file(fd_.get(), block.start);
    if (cut.ok() && settings_.durable_writes) cut = sync_data(fd_.get());
    if (cut.failed()) return cut.in_context("cannot truncate '" + path_ + "': ");
    remove_last_block(model_);
    tiles_.keep_first(static_cast<std::size_t>(model_.tiles()));
    --record_.blocks;
    // The empty tile went with it, so the next export writes it again.
    if (block.with_empty_tile) record_.empty_tile_due = true;
    record_.tiles_written -= block.tiles_added;
    record_.run_blocks.pop_back();
    return changed();
}

Outcome OutputFile::changed() {
    companions_stale_ = true;
    // A scripted run writes its companions once, at its end: a kill in
    // between leaves them describing another length of the file, and the
    // next run makes them again.
    if (!settings_.durable_writes) return journal_.clear();
    // A companion that cannot be written does not undo the block: the run's
    // end reports it.
    note_companions(write_companions());
    return journal_.clear();
}

Outcome OutputFile::write_companions() {
    companions_stale_ = false;
    if (!settings_.companions || model_.label.empty()) return {};
    Expected<FileFacts> now = facts_of(fd_.get());
    if (now.ok() && now->size != model_.bytes()) {
        // Out of step with the file, which should not be: the file is read again.
        const Expected<std::string> text = read_whole_descriptor(fd_.get());
        Expected<OutputModel> parsed =
            text.ok() ? parse_output_blocks(text.value(), palette_, model_.label, order_of(settings_.switches))
                      : Expected<OutputModel>(text.outcome());
        if (parsed.ok()) {
            OutputModel& model = parsed.value();
            model.picture = model_.picture;
            model.output_name = model_.output_name;
            model.switches = model_.switches;
            model_ = std::move(model);
        }
    }
    for (const auto& [extension, text] : {std::pair{kHeaderExtension, companion_header_text(model_)},
                                          std::pair{kIncludeExtension, companion_include_text(model_)},
                                          std::pair{kBlockTableExtension, block_table_text(model_)}}) {
        const std::string name = companion_path(path_, extension);
        if (Outcome written = write_file_whole(name, text, settings_.durable_writes); written.failed()) {
            return written.in_context("cannot write '" + name + "': ");
        }
    }
    return {};
}

Outcome OutputFile::finish() {
    if (!fd_ || unnamed_) return {};
    // A file moved away keeps its whole blocks; its companions stay as they were.
    if (still_named("").failed()) return journal_.clear();
    Outcome done;
    if (!settings_.durable_writes) done = sync_data(fd_.get());
    if (done.ok() && companions_stale_) note_companions(write_companions());
    if (done.ok()) done = journal_.clear();
    if (done.failed()) return done.in_context("cannot write '" + path_ + "': ");
    return companions_failed_;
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

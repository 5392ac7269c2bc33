// The output object: claim, begin, append, undo, finish, withdraw.
#include "output/output_file.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "output/asm_source.h"
#include "output/block_order.h"
#include "output/block_table.h"
#include "output/companion_files.h"
#include "output/companions.h"
#include "output/existing_output.h"
#include "output/file_claim.h"
#include "output/key_recording.h"
#include "output/previous_output.h"
#include "sys/fd_io.h"
#include "sys/file_lock.h"
#include "sys/name_lock.h"
#include "sys/process.h"
#include "sys/signal_hold.h"

namespace veltrin {

namespace {

// The roles' places in the claim.
constexpr std::size_t kOutputRole = 1, kHeaderRole = 3, kIncludeRole = 4, kTableRole = 7;

// How long a second run waits for the helper of a killed run to undo its block.
constexpr auto kHelperGrace = std::chrono::seconds(2);

// The largest side of a sprite frame in tiles: a larger block was made in map order.
constexpr uint16_t kSpriteTilesAtMost = 5;

std::string run_name(const std::string& token) { return "run " + token; }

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

// The file's tile order as its own blocks tell it: a block too large for a
// sprite, or found in the picture in one order only. Nothing when no block tells.
std::optional<TileOrder> order_shown(std::string_view text, const OutputModel& model, PictureOnScreen picture) {
    // A block laid out for the console is of its mode's setting.
    for (const BlockRecord& block : model.blocks) {
        if (block.layout == BlockLayout::kPieces) return TileOrder::kSprite;
        if (block.layout == BlockLayout::kNameTable) return TileOrder::kMap;
    }
    for (const BlockRecord& block : model.blocks) {
        if (block.width_tiles > kSpriteTilesAtMost || block.height_tiles > kSpriteTilesAtMost) return TileOrder::kMap;
    }
    if (picture.screen == nullptr) return std::nullopt;
    for (const BlockRecord& block : model.blocks) {
        const std::size_t header =
            block_header_bytes(model.label, block.number, block.width_tiles, block.height_tiles, model.syntax);
        const std::string_view tiles = text.substr(block.start + header, block.end - block.start - header);
        if (std::optional<TileOrder> found = order_in_picture(*picture.screen, picture.width, picture.height, tiles,
                                                              block.width_tiles, block.height_tiles, model.syntax)) {
            return found;
        }
    }
    return std::nullopt;
}

// The model of the output `text` when it is one of `label` (this picture's
// palette or another's), its record put back; nothing for another program's file.
std::optional<OutputModel> model_of(std::string_view text, std::string_view palette, std::string_view label,
                                    const std::optional<CompanionRecord>& record) {
    Expected<OutputModel> parsed = parse_output_blocks(text, palette, label, TileOrder::kMap);
    if (parsed.failed()) {
        const std::string own = palette_block_in(text, label);
        if (own.empty()) return std::nullopt;
        parsed = parse_output_blocks(text, own, label, TileOrder::kMap);
        if (parsed.failed()) return std::nullopt;
    }
    OutputModel model = std::move(parsed.value());
    if (record && describes(*record, model)) recall_companion(model, *record);
    if (record && model.picture.empty()) model.picture = record->picture;
    return model;
}

// Whether the file at `path` is a companion veltrin wrote.
bool veltrin_companion(const std::string& path) {
    const Expected<std::string> text = read_whole_file(path);
    return text.ok() && written_by_veltrin(text.value());
}

// Whether the file at `path` holds exactly `text`.
bool holds_exactly(const std::string& path, std::string_view text) {
    const Expected<std::string> held = read_whole_file(path);
    return held.ok() && held.value() == text;
}

}  // namespace

Expected<Report<OutputFile>> OutputFile::claim(const OutputNames& names, const OutputSettings& settings) {
    const std::string& path = names.output;
    const std::string header = companion_path(path, kHeaderExtension), include = companion_path(path, kIncludeExtension);
    // In the order of kOutputRole, kHeaderRole, kIncludeRole and kTableRole.
    std::vector<RunRole> roles = {{names.picture, "the picture", false},
                                  {path, "the output", true, true, true},
                                  {previous_output_name(path), "where the previous output is kept"},
                                  {header, "the C header beside the output"},
                                  {include, "the assembler include beside the output"},
                                  {previous_output_name(header), "where the previous C header is kept"},
                                  {previous_output_name(include), "where the previous assembler include is kept"},
                                  {companion_path(path, kBlockTableExtension), "the block table beside the output"},
                                  {previous_output_name(companion_path(path, kBlockTableExtension)),
                                   "where the previous block table is kept"}};
    if (!names.recording.empty()) {
        roles.push_back({names.recording, "the key recording (VELTRIN_RECORD)", true, false, true});
        roles.push_back({recorded_switches_name(names.recording), "where the key recording's switches are kept"});
    }
    Expected<std::vector<RoleHold>> held = claim_run_roles(roles);
    if (held.failed()) return held.outcome();
    const PathFacts output = held.value()[kOutputRole].file;
    // A dangling link is written through where it leads; one whose folder is
    // missing cannot be, and is refused now rather than after the prompt.
    if (output.link && !output.facts) {
        const std::string folder = folder_of(output.real);
        Expected<FileFacts> there = facts_at(folder.empty() ? "." : folder);
        if (there.failed() || !there->directory) {
            return cannot_create(path, Outcome::failure("it is a symbolic link to '" + output.real + "', whose folder is missing",
                                                        ENOENT));
        }
    }

    Report<OutputFile> claimed{OutputFile(), {}};
    OutputFile& file = claimed.value;
    file.path_ = path;
    file.settings_ = settings;
    file.picture_ = names.picture;
    file.held_ = std::move(held.value());
    if (!names.recording.empty()) file.recording_role_ = roles.size() - 2;
    file.token_ = random_token();
    file.process_ = process_id();
    if (Expected<UniqueFd> own = hold_name(run_name(file.token_)); own.ok()) file.held_.push_back({std::move(own.value()), {}, {}});
    file.real_ = output.real;

    Expected<UniqueFd> opened = open_existing(file.real_, OpenFor::kUpdate);
    if (opened.failed() && opened.outcome().error_number() == ENOENT) {
        opened = create_unnamed_beside(file.real_);
        file.unnamed_ = opened.ok();
        if (opened.failed() && opened.outcome().error_number() == EOPNOTSUPP) {
            opened = open_or_create(file.real_);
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
    file.length_ = facts->size;
    if (Outcome locked = lock_output(path, file.fd_.get()); locked.failed()) {
        file.withdraw();
        return locked;
    }
    if (Outcome appending = append_only(file.fd_.get()); appending.failed()) {
        file.withdraw();
        return cannot_create(path, appending);
    }
    if (Outcome taken = file.take_over_folder(claimed.warnings); taken.failed()) {
        file.withdraw();
        return taken;
    }
    return claimed;
}

Outcome OutputFile::take_over_folder(std::vector<std::string>& notes) {
    const std::string folder = folder_of(real_);
    bool mended = false;
    const std::string name = real_.substr(folder.size());
    for (const RunFile& left : run_files_in(folder)) {
        if (left.token == token_) continue;
        const bool journal = left.suffix.empty();
        if (name_held(run_name(left.token))) {
            // Another run works here: the same output seen through another
            // view of the folder is refused; anything else is its business.
            if (!journal) continue;
            const std::optional<JournalState> state = read_journal(left.path);
            if (state && state->name == name) return refuse_busy(path_, state->process, true);
            continue;
        }
        if (!journal) {
            (void)remove_name(left.path);  // a dead run's scratch file; one that cannot go stays hidden, nothing more
            continue;
        }
        const std::optional<JournalState> state = read_journal(left.path);
        if (state && state->name != name) {
            // Another output's journal: its own next run mends it, unless that output is gone.
            if (facts_at(folder + state->name).ok()) continue;
        } else if (state && !unnamed_) {
            Expected<FileFacts> facts = facts_of(fd_.get());
            if (facts.failed()) return facts.outcome();
            Expected<JournalMend> mend = mend_after_kill(*state, fd_.get(), facts.value(), token_);
            if (mend.failed()) return mend.outcome().in_context("cannot mend '" + path_ + "' after a killed run: ");
            if (mend->cut) {
                notes.push_back("'" + path_ + "' ended inside a block whose writing was killed; cut back to its " +
                                std::to_string(mend->cut_to) + " bytes of whole blocks");
            }
            companions_stale_ = true;
            mended = true;
            mended_keep_ = mended_keep_ || state->change == JournalChange::kKeep || state->change == JournalChange::kStart;
            if (!state->recording.empty()) (void)remove_name(run_file_path(folder_of(state->recording), left.token, ".rec"));
        }
        if (Outcome removed = remove_name(left.path); removed.failed()) {
            return removed.in_context("cannot remove the journal '" + left.path + "' of a killed run: ");
        }
    }
    // A mend changed the file; else it is as long as the claim found it.
    if (mended) {
        Expected<FileFacts> facts = facts_of(fd_.get());
        if (facts.failed()) return facts.outcome();
        length_ = facts->size;
    }
    // Without a journal (a folder the run may not write) the run goes on
    // unguarded against a kill of both it and its helper.
    Expected<RunJournal> journal = RunJournal::create(run_file_path(folder, token_), settings_.durable_writes);
    if (journal.ok()) {
        journal_ = std::move(journal.value());
        (void)journal_.note(note_of(JournalChange::kNone));  // unguarded when it cannot be written
    }
    return {};
}

OutputFile::~OutputFile() {
    if (fd_) end_write_helper();  // a moved-from object holds no file and leaves the helper to its owner
    journal_.remove();
}

void OutputFile::write_durably(bool durable) {
    settings_.durable_writes = durable;
    journal_.write_durably(durable);
}

JournalState OutputFile::note_of(JournalChange change, uint64_t start, uint64_t end, std::string_view proof) const {
    JournalState state;
    state.process = process_;
    state.name = real_.substr(folder_of(real_).size());
    state.inode = identity_.inode;
    state.whole = length_;
    state.change = change;
    state.start = start;
    state.end = end;
    state.proof = std::string(proof.substr(0, kProofBytes));
    if (recording_ != nullptr && !recording_->mended_path().empty()) {
        state.recording = recording_->mended_path();
        state.recording_length = recording_->keys();
        if (change == JournalChange::kAppend && state.recording_length > 0) {
            // The Enter that asked for the block is the recording's last key.
            --state.recording_length;
            state.gain = "\r";
        }
        if (change == JournalChange::kUndo) state.cut = recording_->last_enter();
        if (change == JournalChange::kStart) {
            // The recording begins again with the keys the run took so far.
            state.recording_length = 0;
            state.gain = recording_->keys_so_far();
        }
    }
    return state;
}

Outcome OutputFile::on_disk_as_left(std::string_view what) {
    Expected<FileFacts> now = facts_at(path_);
    if (now.failed() || now->identity != identity_) {
        return Outcome::failure("'" + path_ + "' was moved or removed since this run opened it; " + std::string(what),
                                now.ok() ? 0 : now.outcome().error_number());
    }
    Expected<FileFacts> held = facts_of(fd_.get());
    if (held.failed()) return held.outcome().in_context("cannot read '" + path_ + "': ");
    if (held->size != length_) {
        return Outcome::failure("'" + path_ + "' was changed by another program since this run wrote it (it holds " +
                                std::to_string(held->size) + " bytes, this run left " + std::to_string(length_) + "); " +
                                std::string(what));
    }
    return {};
}

Expected<std::vector<std::string>> OutputFile::begin(const std::array<PaletteEntry, 16>& colours, std::string_view label,
                                                     PictureOnScreen picture) {
    std::string palette;
    append_palette_block(palette, label, colours);
    record_ = {};
    record_.empty_tile_due = settings_.switches.empty_first_tile;
    std::vector<std::string> warnings;
    // The file is as long as the claim left it (an unnamed one, which
    // nobody else can reach, is empty).
    if (!unnamed_) {
        if (Outcome as_left = on_disk_as_left("nothing was written"); as_left.failed()) return as_left;
    }
    const uint64_t size = length_;
    const std::string header = companion_path(path_, kHeaderExtension);
    if (settings_.append && size != 0) {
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
        // The file tells its switches: "-f" by its empty tile, "-s" by a
        // header that describes it whole, else by its blocks themselves.
        std::optional<CompanionRecord> record = recorded(header, label);
        if (record && !describes(*record, model)) record.reset();
        if (record) recall_companion(model, *record);
        if (!model.blocks.empty()) {
            OutputSwitches made = model.switches;
            const std::optional<TileOrder> shown = record ? std::nullopt : order_shown(text.value(), model, picture);
            if (!record) made.sprite_mode = shown ? *shown == TileOrder::kSprite : settings_.switches.sprite_mode;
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
        length_ = size;
        record_.blocks = static_cast<uint32_t>(model_.blocks.size());
        if (model_.empty_tile) record_.empty_tile_due = false;
        // The companions are a view of the file: checked whole, made again where they differ.
        if (settings_.companions) {
            note_companions(companions_in_step(path_, model_));
            companions_stale_ = false;
        }
        return warnings;
    }

    const std::string written_palette = settings_.syntax == AsmSyntax::kGnu ? gnu_palette(palette) : std::string(palette);
    KeptCopy kept;
    if (!unnamed_) {
        (void)journal_.note(note_of(JournalChange::kKeep));  // unguarded without one
        Expected<KeptCopy> copied = keep_previous_output(path_, fd_.get(), written_palette, scratch_prefix(folder_of(real_)) + ".copy",
                                                         settings_.durable_writes);
        if (copied.failed()) {
            (void)journal_.note(note_of(JournalChange::kNone));
            return copied.outcome().in_context("cannot copy '" + path_ + "' to '" + previous_output_name(path_) + "': ",
                                               "; '" + path_ + "' is left as it was");
        }
        kept = copied.value();
        if (kept.made) keep_companions(palette, label);
    }
    // Ctrl+C, SIGTERM and SIGHUP wait until the palette is in: truncating a
    // large earlier output takes long enough for one to land between the
    // truncation and the palette and leave an empty file. A kill there is
    // mended by the journal: the palette is written out.
    const SignalHold hold;
    (void)journal_.note(note_of(JournalChange::kStart, 0, written_palette.size(), written_palette));
    Outcome written;
    // An empty file (the one the claim just made) is not truncated: on ext4
    // a truncation to 0 makes the next close wait for the data to be
    // written out, which would cost the first export's close ~10 ms.
    if (size != 0) written = truncate_file(fd_.get(), 0);
    if (written.ok()) written = write_fully(fd_.get(), written_palette.data(), written_palette.size());
    if (written.ok() && settings_.durable_writes) written = sync_data(fd_.get());
    if (written.ok() && unnamed_) {
        written = name_file(fd_.get(), real_);
        if (written.failed() && written.error_number() == EEXIST) {
            return Outcome::failure("'" + path_ + "' was made by another program while this run waited; nothing was changed",
                                    EEXIST);
        }
        if (written.ok()) unnamed_ = false;
    }
    if (written.ok() && settings_.durable_writes) written = sync_folder_of(real_);
    if (written.failed()) return written.in_context("cannot create '" + path_ + "': ");
    length_ = written_palette.size();
    if (kept.made) {
        const std::string copy = previous_output_name(path_);
        const uint64_t count = count_block_headers(copy);
        warnings.push_back("the previous '" + path_ + "' (" + std::to_string(count) + (count == 1 ? " block" : " blocks") +
                           ") is kept as '" + copy + "'" + (kept.replaced_older ? ", replacing the older copy" : ""));
    }
    model_ = new_output_model(std::string(label), picture_, path_, settings_.switches, settings_.syntax);
    companions_stale_ = true;
    if (!settings_.companions) {
        drop_stale_companions();
    } else if (settings_.durable_writes) {
        note_companions(companions_in_step(path_, model_));
        companions_stale_ = false;
    }
    // The journal still notes the start: the recording begins next (begun).
    return warnings;
}

void OutputFile::begun() { (void)journal_.note(note_of(JournalChange::kNone)); }

void OutputFile::note_companions(const Outcome& written) {
    if (written.failed() && companions_failed_.ok()) companions_failed_ = written;
}

Outcome OutputFile::companions_in_step(const std::string& output, const OutputModel& model) {
    CompanionWrite how{settings_.durable_writes, false, [this](const std::string& folder) { return scratch_prefix(folder); }, {}};
    if (output != path_) return companions_written_whole(output, model, how);
    // In place only under the journal, which has the next run make them
    // again after a kill in the middle; kept open only where they change
    // at each block (a scripted run writes them once).
    how.in_place = journal_.active() && settings_.durable_writes;
    // Where the claim found them to lead (the roles' order of claim).
    for (const auto& [companion, role] : {std::pair{Companion::kHeader, kHeaderRole}, std::pair{Companion::kInclude, kIncludeRole},
                                          std::pair{Companion::kBlockTable, kTableRole}}) {
        if (role < held_.size()) how.real[static_cast<std::size_t>(companion)] = held_[role].file.real;
    }
    return companion_files_.bring_in_step(output, model, how);
}

void OutputFile::keep_companions(std::string_view palette, std::string_view label) {
    const std::string header = companion_path(path_, kHeaderExtension), include = companion_path(path_, kIncludeExtension);
    const std::string table = companion_path(path_, kBlockTableExtension);
    const std::string kept_header = previous_output_name(header), kept_include = previous_output_name(include);
    const std::string kept_table = previous_output_name(table);
    // The companions as they stand go with the copy; without a block table
    // (an older run's), none stands beside the copy.
    const auto move_beside_copy = [&] {
        note_companions(replace_name(header, kept_header).in_context("cannot keep '" + header + "' as '" + kept_header + "': "));
        note_companions(replace_name(include, kept_include).in_context("cannot keep '" + include + "' as '" + kept_include + "': "));
        if (facts_at(table).ok()) {
            note_companions(replace_name(table, kept_table).in_context("cannot keep '" + table + "' as '" + kept_table + "': "));
        } else if (veltrin_companion(kept_table)) {
            (void)remove_name(kept_table);  // one that cannot go describes an older copy
        }
    };
    const std::optional<CompanionRecord> record = recorded(header, label);
    std::optional<OutputModel> model;
    if (const Expected<std::string> text = read_whole_descriptor(fd_.get()); text.ok()) {
        model = model_of(text.value(), palette, label, record);
    }
    if (model) {
        if (model->picture.empty()) model->picture = picture_;
        model->output_name = path_;
        bool in_step = true;
        for (const Companion companion : kCompanions) {
            in_step = in_step && holds_exactly(companion_path(path_, companion_extension(companion)),
                                               companion_text(companion, *model));
        }
        if (in_step) {
            move_beside_copy();
            return;
        }
        // Companions that were never written, or describe another file:
        // the copy's are made from it (without companions, old ones go).
        if (settings_.companions) {
            note_companions(companions_in_step(previous_output_name(path_), *model));
        } else {
            for (const std::string& kept : {kept_header, kept_include, kept_table}) {
                if (veltrin_companion(kept)) (void)remove_name(kept);  // one that cannot go describes an older copy
            }
        }
        return;
    }
    // Another program's file (or no output at all): the companions that
    // stood beside it go with it; without them, none are left beside the copy.
    if (facts_at(header).ok() && facts_at(include).ok()) {
        move_beside_copy();
        return;
    }
    (void)remove_name(kept_header);  // one that cannot go describes an older copy, as before
    (void)remove_name(kept_include);
    if (veltrin_companion(kept_table)) (void)remove_name(kept_table);
}

void OutputFile::drop_stale_companions() {
    if (stale_companions_checked_) return;
    stale_companions_checked_ = true;
    for (const std::string_view extension : {kHeaderExtension, kIncludeExtension, kBlockTableExtension}) {
        const std::string name = companion_path(path_, extension);
        if (!facts_at(name).ok()) continue;
        if (veltrin_companion(name)) {
            note_companions(remove_name(name).in_context("cannot remove '" + name + "', which no longer describes '" +
                                                         path_ + "' (VELTRIN_COMPANIONS=0): "));
        } else {
            note_companions(Outcome::failure("'" + name + "' is left as it is: veltrin did not write it (VELTRIN_COMPANIONS=0)"));
        }
    }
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
        if (recording_ != nullptr) recording_->enter_failed();
        return room.in_context("cannot write '" + path_ + "': ");
    }
    const TileBlock tiles = block_for(frame);
    const RunBlock made{tiles.number, frame, tiles.empty_tile_first, 0, 0, static_cast<uint32_t>(block_tiles(tiles))};
    Expected<RunBlock> written = Outcome::failure("");
    const std::optional<LaidOutBlock> layout = lay_out(screen, tiles, tiles_, model_.tiles());
    if (!layout) {
        TileBlockSource source(screen, tiles);
        written = append(source, source.size(), source.head(), made);
    } else if (!layout->fits()) {
        if (recording_ != nullptr) recording_->enter_failed();
        return Outcome::failure("cannot write '" + path_ + "': " + index_refusal(*layout, made.number));
    } else {
        LaidOutBlockSource source(screen, tiles, *layout);
        written = append(source, source.size(), source.head(), made, layout->shape);
    }
    if (written.failed()) return written.outcome();
    RunBlock& block = written.value();
    if (layout) {
        for (const TileRows& tile : layout->added) tiles_.add(tile);
        if (layout->shape.layout == BlockLayout::kNameTable) block.tiles_added = static_cast<uint32_t>(layout->added.size());
    }
    ++record_.blocks;
    record_.empty_tile_due = false;
    record_.tiles_written += block.tiles_added;
    record_.run_blocks.push_back(block);
    changed();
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

Expected<RunBlock> OutputFile::append(BlockSource& source, uint64_t size, std::string_view head, RunBlock block,
                                      const BlockShape& shape) {
    const std::string not_written = "block " + std::to_string(block.number) + " was not written";
    if (Outcome as_left = on_disk_as_left(not_written); as_left.failed()) {
        if (recording_ != nullptr) recording_->enter_failed();
        return as_left;
    }
    block.start = length_;
    block.end = length_ + size;
    // The journal before the block's first byte; without one (a folder that
    // is not writable) the block goes on unguarded against a kill of both.
    (void)journal_.note(note_of(JournalChange::kAppend, block.start, block.end, head));
    std::vector<int> let_go;
    for (const RoleHold& held : held_) {
        for (const UniqueFd* fd : {&held.name, &held.identity}) {
            if (fd->valid()) let_go.push_back(fd->get());
        }
    }
    Outcome written = write_whole(fd_.get(), source, static_cast<off_t>(block.start), size, let_go,
                                  settings_.durable_writes);
    if (written.ok() && settings_.durable_writes) written = sync_data(fd_.get());
    if (written.failed()) {
        // The block was cut back; a failed sync may leave it: take it out.
        (void)truncate_file(fd_.get(), block.start);  // the failure already reported stands
        if (recording_ != nullptr) recording_->enter_failed();
        (void)journal_.note(note_of(JournalChange::kNone));
        return written.in_context("cannot write '" + path_ + "': ");
    }
    length_ = block.end;
    const PixelRect& f = block.frame;
    add_block(model_, static_cast<uint16_t>(f.width / 8), static_cast<uint16_t>(f.height / 8), f, shape);
    if (recording_ != nullptr) recording_->enter_exported();
    return block;
}

Outcome OutputFile::undo_last(const ScreenModel& screen) {
    if (record_.run_blocks.empty()) return Outcome::failure("no block of this run is left");
    const RunBlock& block = record_.run_blocks.back();
    if (Outcome as_left = on_disk_as_left(""); as_left.failed()) {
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
    const bool same = length_ == block.end && block.end - block.start == text.size() &&
                      holds_at(fd_.get(), static_cast<off_t>(block.start), text);
    if (!same) return Outcome::failure("'" + path_ + "' was changed since it was written");
    const SignalHold hold;
    (void)journal_.note(note_of(JournalChange::kUndo, block.start, block.end, text));  // unguarded without one
    Outcome cut = truncate_file(fd_.get(), block.start);
    if (cut.ok() && settings_.durable_writes) cut = sync_data(fd_.get());
    if (cut.failed()) {
        (void)journal_.note(note_of(JournalChange::kNone));
        return cut.in_context("cannot truncate '" + path_ + "': ");
    }
    length_ = block.start;
    remove_last_block(model_);
    companion_files_.blocks_cut_to(model_.blocks.size());
    tiles_.keep_first(static_cast<std::size_t>(model_.tiles()));
    --record_.blocks;
    // The empty tile went with it, so the next export writes it again.
    if (block.with_empty_tile) record_.empty_tile_due = true;
    record_.tiles_written -= block.tiles_added;
    record_.run_blocks.pop_back();
    if (recording_ != nullptr) {
        recording_->block_undone();
        // Rewritten under a new name and renamed over: it is another file now.
        if (recording_role_ < held_.size() && !recording_->mended_path().empty()) {
            held_[recording_role_].identity = hold_identity(recording_->mended_path());
        }
    }
    changed();
    return {};
}

void OutputFile::changed() {
    companions_stale_ = true;
    if (!settings_.companions) {
        drop_stale_companions();
        companions_stale_ = false;
    } else if (settings_.durable_writes && !model_.label.empty()) {
        // A scripted run writes its companions once, at its end: a kill in
        // between leaves them describing another length of the file, and the
        // next run makes them again. A companion that cannot be written does
        // not undo the block: the run's end reports it.
        note_companions(companions_in_step(path_, model_));
        companions_stale_ = false;
    }
    (void)journal_.note(note_of(JournalChange::kNone));
}

Outcome OutputFile::settle() {
    if (!settings_.durable_writes || !fd_ || unnamed_) return {};
    if (Outcome synced = sync_data(fd_.get()); synced.failed()) return synced.in_context("cannot write '" + path_ + "': ");
    if (companions_stale_ && settings_.companions && !model_.label.empty()) {
        note_companions(companions_in_step(path_, model_));
        companions_stale_ = false;
    }
    (void)journal_.note(note_of(JournalChange::kNone));  // synced: the journal is durable again
    return {};
}

Outcome OutputFile::finish() {
    if (!fd_ || unnamed_) {
        journal_.remove();
        return {};
    }
    // A file moved away keeps its whole blocks; its companions stay as they were.
    if (Outcome as_left = on_disk_as_left("its companions were not brought in step"); as_left.failed()) {
        journal_.remove();
        Expected<FileFacts> now = facts_at(path_);
        const bool moved = now.failed() || now->identity != identity_;
        return moved ? Outcome{} : as_left;
    }
    if (companions_stale_ && settings_.companions && !model_.label.empty()) {
        note_companions(companions_in_step(path_, model_));
    }
    if (mended_keep_ && settings_.companions) {
        // A killed run was keeping the copy: its companions are made to describe it.
        const std::optional<CompanionRecord> record = recorded(previous_output_name(companion_path(path_, kHeaderExtension)),
                                                               model_.label);
        if (const Expected<std::string> text = read_whole_file(previous_output_name(path_)); text.ok()) {
            const std::string palette = palette_block_in(text.value(), model_.label);
            if (std::optional<OutputModel> kept = model_of(text.value(), palette, model_.label, record)) {
                if (kept->picture.empty()) kept->picture = picture_;
                kept->output_name = path_;
                note_companions(companions_in_step(previous_output_name(path_), *kept));
            }
        }
    }
    companion_files_.let_go();
    journal_.remove();
    return companions_failed_;
}

void OutputFile::withdraw() {
    // An unnamed file goes with its descriptor; a file the claim named is
    // removed while it is still empty.
    if (created_ && fd_) {
        Expected<FileFacts> facts = facts_of(fd_.get());
        if (facts.ok() && facts->size == 0) (void)remove_name(real_);  // nothing of the user's is in it
    }
    created_ = false;
    companion_files_.let_go();
    journal_.remove();
    if (fd_) end_write_helper();
    fd_.reset();
    held_.clear();
}

}  // namespace veltrin

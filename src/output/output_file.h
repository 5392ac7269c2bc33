// The run's output file, held by one object for the whole run: the claim
// of every file the run touches (one run per file, never one file under two
// roles), the lock and the descriptor every write goes through, the check
// before each write that the file is still the one the run left, the
// journal that lets a kill be mended, the kept copy of the previous output,
// appending, undo, the companions beside it (a view of the file, checked
// whole against it), and giving it all up when the run ends early.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "genesis/name_table.h"
#include "output/companion_files.h"
#include "output/file_claim.h"
#include "output/laid_out_block.h"
#include "output/output_model.h"
#include "output/run_journal.h"
#include "output/tile_export.h"
#include "picture/bmp_headers.h"
#include "screen/video.h"
#include "sys/expected.h"
#include "sys/files.h"
#include "sys/unique_fd.h"
#include "sys/whole_write.h"

namespace veltrin {

class KeyRecording;

// The files a run touches besides the picture.
struct OutputNames {
    std::string picture;    // as named on the command line
    std::string output;     // NAME.s, or VELTRIN_OUTPUT's file
    std::string recording;  // VELTRIN_RECORD's file; empty without one
};

struct OutputSettings {
    bool append = false;          // VELTRIN_APPEND: go on with an output of this picture
    bool durable_writes = false;  // each change on the disk before it is reported (a display that shows the run)
    bool companions = true;       // NAME.h and NAME.inc beside the output (VELTRIN_COMPANIONS)
    AsmSyntax syntax = AsmSyntax::kMotorola;  // VELTRIN_SYNTAX: the flavour the run writes
    OutputSwitches switches;                  // the run's -s and -f
};

// A block this run appended: the frame it was made from, its number, and
// the bytes it takes (the empty tile included when it came with it).
struct RunBlock {
    uint16_t number = 0;
    PixelRect frame;
    bool with_empty_tile = false;
    uint64_t start = 0, end = 0;
    uint32_t tiles_added = 0;  // the tiles it wrote, the empty tile included
};

// What the output holds, as the rest of the run reads it: the one record of
// the file's blocks. Only the OutputFile changes it.
struct OutputRecord {
    uint32_t blocks = 0;            // the file's, an appended file's earlier ones included
    bool empty_tile_due = false;    // "-f", and the file holds no empty tile yet
    uint32_t tiles_written = 0;     // this run's, the empty tile included
    std::vector<RunBlock> run_blocks;  // this run's, oldest first: what undo takes back
    // The next block's number; after block 65535 it would repeat block 0's labels.
    uint16_t next_block() const { return static_cast<uint16_t>(blocks); }
};

// The picture as the run shows it, for an append that must tell its file's
// tile order from the picture.
struct PictureOnScreen {
    const ScreenModel* screen = nullptr;
    uint32_t width = 0, height = 0;
};

class OutputFile {
public:
    // Taken once, before anything is shown or changed. Refuses, with one line
    // and nothing changed: two of the picture, the output, the companions,
    // their kept copies, the recording and its switches that are one file (a
    // link, a symbolic link, one named like another's copy); one of them
    // that is standard input, output or error; one that another run holds,
    // by its name or by what it is (a run whose process ended while its
    // write helper finishes a block is waited for, up to two seconds), also
    // through another view of the output's folder (a FUSE mount, a bind
    // mount); an output that cannot be created or is not a regular file (the
    // line names VELTRIN_OUTPUT). What a killed run left is mended: a block
    // left torn when its helper was killed too is cut back (`notes` says
    // so), its recording brought in step, its hidden files removed. A
    // missing output is not created yet: the claim holds an unnamed file and
    // the name, so a run that ends before its picture is shown leaves
    // nothing. An output that is a dangling symbolic link is created where
    // the link leads, as cp would. The warnings say what was mended.
    static Expected<Report<OutputFile>> claim(const OutputNames& names, const OutputSettings& settings);

    OutputFile(OutputFile&&) noexcept = default;
    OutputFile& operator=(OutputFile&&) noexcept = default;
    ~OutputFile();

    const std::string& path() const { return path_; }
    // Whether each change reaches the disk before it is reported: a run
    // whose display shows it says "wrote block 3" only once it is so. A run
    // without one syncs nothing: it is made again from its keys.
    void write_durably(bool durable);
    // The hidden name of the run's own in `folder`, less its suffix: a
    // scratch file there ("...rec") is known by the next run as this run's.
    std::string scratch_prefix(const std::string& folder) const { return run_file_path(folder, token_); }
    // The run's key recording, kept in step with the file: each change of
    // the file and the recording's matching change are one step of the
    // journal, so a kill between them is mended to both or neither.
    void attach_recording(KeyRecording* recording) { recording_ = recording; }

    // The output begins, after the prompt, with the picture's palette under
    // `label`, in the run's flavour. Appending, the file must be that palette
    // and whole blocks under `label`: the run goes on after them. Otherwise
    // a file that holds something else is kept as NAME.s~ (with companions
    // that describe it as NAME.h~ and NAME.inc~) and the output becomes the
    // palette. Hands back the line about a kept copy, for after the run.
    // Appending is refused, with one line and nothing changed, when the file
    // is in the other flavour or holds blocks made under other switches, as
    // the file shows them: "-f" by its empty tile, "-s" by a companion header
    // that describes the file whole, by a block too large for a sprite, or
    // by where the blocks are found in the `picture`. Companions that do not
    // describe the file are made again from it (or, without companions,
    // removed when they are veltrin's).
    [[nodiscard]] Expected<std::vector<std::string>> begin(const std::array<PaletteEntry, 16>& palette,
                                                           std::string_view label, PictureOnScreen picture = {});
    // After begin and the recording's own beginning: the run's output and
    // recording have begun together (a kill before this is mended to both
    // or neither).
    void begun();

    // What the file holds, for the rest of the run to read.
    const OutputRecord& record() const { return record_; }
    // The block an export of `frame` writes now: the next number, the empty
    // tile when it is due, the run's order, label and flavour.
    TileBlock block_for(PixelRect frame) const;
    // A block of this run as it was written.
    TileBlock block_of(const RunBlock& block) const;
    // The run's switches and the layout settings that act in its mode.
    const OutputSwitches& switches() const { return settings_.switches; }
    // With VELTRIN_TILES=unique, the tiles an export of `frame` would add,
    // the empty tile included (those the file does not hold yet, flips
    // counted as one); -1 without the setting, where every tile is added.
    int64_t tiles_frame_adds(const ScreenModel& screen, PixelRect frame) const;

    // Appends the tiles of `screen` under `frame` as the next block, whole or
    // not at all. Nothing is written when the file holds 65536 blocks, when
    // the path no longer names the claimed file (moved, removed, replaced),
    // or when the file is not the length this run left it at (another
    // program wrote or cut it): the line says so. The recording's Enter
    // stays with a block written and leaves with one that is not.
    [[nodiscard]] Outcome export_frame(const ScreenModel& screen, PixelRect frame);
    // Takes this run's last block out of the file, when the file still is
    // the file of that export, ends with it and holds its text (made again
    // from `screen`) there; the block's Enter leaves the recording. A
    // refusal changes nothing and gives the reason alone.
    [[nodiscard]] Outcome undo_last(const ScreenModel& screen);

    // After a stretch of changes made without syncing (a replay's keys), in
    // a run that syncs its changes: the file, its companions and the journal
    // are on the disk before the run goes on.
    [[nodiscard]] Outcome settle();

    // The run is over: the companions are brought in step, the journal goes.
    // Fails on the first companion that could not be written during the
    // run, or on what failed now.
    [[nodiscard]] Outcome finish();

    // The run stops before its picture is shown: what the claim made goes.
    void withdraw();

private:
    OutputFile() = default;
    // Success while the path still names the claimed file and the file is
    // as long as this run left it; else the line ("'p.s' was moved or
    // removed since this run opened it; block 4 was not written").
    Outcome on_disk_as_left(std::string_view what);
    // Mends what killed runs left beside the output and refuses one that
    // still runs there; the journal of this run is made.
    Outcome take_over_folder(std::vector<std::string>& notes);
    // NAME.h and NAME.inc beside `output` brought to describe `model`: each
    // that differs is written whole (or, without companions, a veltrin one
    // removed).
    Outcome companions_in_step(const std::string& output, const OutputModel& model);
    // Before the file is emptied and kept as NAME.s~: the companions that
    // describe it go to NAME.h~ and NAME.inc~ (moved when they do, made from
    // it when they do not); another program's file keeps what stood beside it.
    void keep_companions(std::string_view palette, std::string_view label);
    // The journal's note of the file as it is, with `change` under way.
    JournalState note_of(JournalChange change, uint64_t start = 0, uint64_t end = 0, std::string_view proof = {}) const;
    // Keeps the first companion failure for the run's end.
    void note_companions(const Outcome& written);
    // Writes one block, whole or not at all: `source` makes its `size` bytes,
    // of which `head` are the first; hands back `block` with its bytes' start and end.
    // A block laid out for the console comes with its `shape`.
    Expected<RunBlock> append(BlockSource& source, uint64_t size, std::string_view head, RunBlock block,
                              const BlockShape& shape = {});
    // The block `tiles` as VELTRIN_TILES=unique or VELTRIN_SPRITES=pieces lays
    // it out after the file's first `file_tiles` tiles (with a name table,
    // `held`); none without either setting.
    std::optional<LaidOutBlock> lay_out(const ScreenModel& screen, const TileBlock& tiles, const UniqueTiles& held,
                                        uint64_t file_tiles) const;
    // After a change of the file: the companions (now or at the end), then
    // the journal says the change is done.
    void changed();
    // A veltrin companion beside the output that would describe another
    // file is removed; another program's is left, and the run says so.
    void drop_stale_companions();

    std::string path_;  // as named
    std::string real_;  // the file it names (a link resolved, also a dangling one)
    std::string token_;
    int process_ = 0;  // this run's, for the journal
    OutputSettings settings_;
    UniqueFd fd_;
    std::vector<RoleHold> held_;  // the claim's locks, one a role, then the run's own name
    std::size_t recording_role_ = ~std::size_t{0};
    FileIdentity identity_;
    bool unnamed_ = false;  // the file has no name until begin
    bool created_ = false;  // made by the claim under its name (where unnamed files are not supported)
    RunJournal journal_;
    uint64_t length_ = 0;              // the file's length as this run left it
    bool companions_stale_ = false;    // the companions do not describe the file yet
    bool stale_companions_checked_ = false;
    bool mended_keep_ = false;         // a killed run was keeping a copy: NAME.h~ and NAME.inc~ are checked
    OutputRecord record_;
    OutputModel model_;  // what the file holds, for the companions
    CompanionFiles companion_files_;  // the companions as this run last wrote them
    UniqueTiles tiles_;  // with VELTRIN_TILES=unique: the file's tiles, one of each up to flips
    std::string picture_;
    KeyRecording* recording_ = nullptr;
    Outcome companions_failed_;  // the first companion that could not be written, for the run's end
};

}  // namespace veltrin

// The run's output file, held by one object for the whole run: the claim
// (one run per output, never one file under two roles), the lock and the
// descriptor every write goes through, the journal that lets a kill be
// mended, the kept copy of the previous output, appending, undo, the
// companions beside it, and giving it all up when the run ends early.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "genesis/name_table.h"
#include "output/block_journal.h"
#include "output/laid_out_block.h"
#include "output/output_model.h"
#include "output/tile_export.h"
#include "picture/bmp_headers.h"
#include "screen/video.h"
#include "sys/expected.h"
#include "sys/files.h"
#include "sys/unique_fd.h"
#include "sys/whole_write.h"

namespace veltrin {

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

class OutputFile {
public:
    // Taken once, before anything is shown or changed. Refuses, with one line
    // and nothing changed: two of the picture, the output, the companions,
    // their kept copies and the recording that are one file (a link, a
    // symbolic link, one named like another's copy); another run that holds
    // the output (a run whose process ended while its write helper finishes
    // a block is waited for, up to two seconds); an output that cannot be
    // created or is not a regular file (the line names VELTRIN_OUTPUT). A
    // block left torn by a run killed with its helper is cut back, and
    // `notes` says so. A missing output is not created yet: the claim holds
    // an unnamed file and a lock on the name, so a run that ends before its
    // picture is shown leaves nothing.
    static Expected<Report<OutputFile>> claim(const OutputNames& names, const OutputSettings& settings);

    OutputFile(OutputFile&&) noexcept = default;
    OutputFile& operator=(OutputFile&&) noexcept = default;
    ~OutputFile();

    const std::string& path() const { return path_; }
    // Whether each change reaches the disk before it is reported: a run
    // whose display shows it says "wrote block 3" only once it is so.
    void write_durably(bool durable);

    // The output begins, after the prompt, with the picture's palette under
    // `label`, in the run's flavour. Appending, the file must be that palette
    // and whole blocks under `label`: the run goes on after them.
    // Otherwise a file that holds something else is kept as NAME.s~ (its
    // companions as NAME.h~ and NAME.inc~) and the output becomes the
    // palette. Hands back the line about a kept copy, for after the run.
    // Appending is refused, with one line and nothing changed, when the file
    // is in the other flavour, or holds blocks made under other switches (as
    // its NAME.h records them; without one, "-f" as its empty tile shows).
    // Companions that do not describe the file (a run killed before it wrote
    // them) are made again from it.
    [[nodiscard]] Expected<std::vector<std::string>> begin(const std::array<PaletteEntry, 16>& palette, std::string_view label);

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
    // not at all. Nothing is written when the file holds 65536 blocks, or
    // when the path no longer names the claimed file (moved, removed,
    // replaced): the line says so.
    [[nodiscard]] Outcome export_frame(const ScreenModel& screen, PixelRect frame);
    // Takes this run's last block out of the file, when the file still is
    // the file of that export, ends with it and holds its text (made again
    // from `screen`) there. A refusal changes nothing and gives the reason alone.
    [[nodiscard]] Outcome undo_last(const ScreenModel& screen);

    // The run is over: what was put off (the companions of a scripted run,
    // the one sync at its end) is done. Fails on the first companion that
    // could not be written during the run, or on what failed now.
    [[nodiscard]] Outcome finish();

    // The run stops before its picture is shown: what the claim made goes.
    void withdraw();

private:
    OutputFile() = default;
    // Success while the path still names the claimed file; else the line
    // ("'p.s' was moved or removed since this run opened it; block 4 was not written").
    Outcome still_named(std::string_view what) const;
    // NAME.h and NAME.inc as they describe the file now.
    Outcome write_companions();
    // Before the file is emptied and kept as NAME.s~: its companions go to
    // NAME.h~ and NAME.inc~, made again from it (this picture's output) when
    // they do not describe it; another picture's go as they are, and
    // without any, none are left there.
    void keep_companions(std::string_view palette, std::string_view label);
    // Keeps the first companion failure for the run's end.
    void note_companions(const Outcome& written);
    Outcome changed();  // after a change of the file: companions (or later), journal cleared
    // Writes one block, whole or not at all: `source` makes its `size` bytes,
    // of which `head` are the first; `block.start` and `block.end` are set.
    // A block laid out for the console comes with its `shape`.
    Outcome append(BlockSource& source, uint64_t size, std::string_view head, RunBlock& block, const BlockShape& shape);
    // The block `tiles` as VELTRIN_TILES=unique or VELTRIN_SPRITES=pieces lays
    // it out after the file's first `file_tiles` tiles (with a name table,
    // `held`); none without either setting.
    std::optional<LaidOutBlock> lay_out(const ScreenModel& screen, const TileBlock& tiles, const UniqueTiles& held,
                                        uint64_t file_tiles) const;

    std::string path_;
    OutputSettings settings_;
    UniqueFd fd_;
    UniqueFd name_lock_;
    FileIdentity identity_;
    bool unnamed_ = false;  // the file has no name until begin
    bool created_ = false;  // made by the claim under its name (where unnamed files are not supported)
    BlockJournal journal_;
    bool companions_stale_ = false;
    OutputRecord record_;
    OutputModel model_;               // what the file holds, for the companions
    UniqueTiles tiles_;               // with VELTRIN_TILES=unique: the file's tiles, one of each up to flips
    std::string picture_;
    std::string palette_;  // the palette's text: the file read again when the model is out of step
    Outcome companions_failed_;  // the first companion that could not be written, for the run's end
};

}  // namespace veltrin

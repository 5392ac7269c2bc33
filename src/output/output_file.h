// The run's output file, held by one object for the whole run: the claim
// (one run per output, never one file under two roles), the lock and the
// descriptor every write goes through, the journal that lets a kill be
// mended, the kept copy of the previous output, appending, undo, the
// companions beside it, and giving it all up when the run ends early.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "genesis/name_table.h"
#include "output/block_journal.h"
#include "output/output_model.h"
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

// One block of this run in the file: its rectangle and number, and the bytes
// it takes (the empty tile included when it came with it).
struct ExportMark {
    uint16_t number = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    bool sprite_order = false;
    uint64_t start = 0, end = 0;
    bool with_empty_tile = false;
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
    static Expected<OutputFile> claim(const OutputNames& names, const OutputSettings& settings,
                                      std::vector<std::string>& notes);

    OutputFile(OutputFile&&) noexcept = default;
    OutputFile& operator=(OutputFile&&) noexcept = default;
    ~OutputFile();

    const std::string& path() const { return path_; }
    // Whether each change reaches the disk before it is reported: a run
    // whose display shows it says "wrote block 3" only once it is so.
    void write_durably(bool durable);

    // The output begins, after the prompt. `palette` is the palette's text
    // with "$" numbers; the file gets it in the run's flavour. Appending, the
    // file must be that palette and whole blocks under `label`: the run goes on after them.
    // Otherwise a file that holds something else is kept as NAME.s~ (its
    // companions as NAME.h~ and NAME.inc~) and the output becomes `palette`.
    // `warnings` gets the line about a kept copy, for after the run.
    // Appending is refused, with one line and nothing changed, when the file
    // is in the other flavour, or holds blocks made under other switches (as
    // its NAME.h records them; without one, "-f" as its empty tile shows).
    // Companions that do not describe the file (a run killed before it wrote
    // them) are made again from it.
    [[nodiscard]] Outcome begin(std::string_view palette, std::string_view label, std::vector<std::string>& warnings);
    // After begin: the next block's number, and whether the empty tile is in the file.
    uint16_t first_block() const { return first_block_; }
    bool holds_empty_tile() const { return holds_empty_tile_; }

    // Appends one block, whole or not at all: `source` makes its `size`
    // bytes, of which `head` are the first. Nothing is written when the path
    // no longer names the claimed file (moved, removed, replaced): the line
    // says so.
    // A block laid out for the console (VELTRIN_TILES=unique,
    // VELTRIN_SPRITES=pieces) comes with `shape`, and with a name table the
    // tiles it adds, which join the file's catalogue once it is written.
    [[nodiscard]] Expected<ExportMark> append(BlockSource& source, uint64_t size, std::string_view head,
                                              ExportMark facts, const BlockShape& shape = {},
                                              const std::vector<TileRows>& added = {});
    // With VELTRIN_TILES=unique: every tile the file holds, by its index,
    // and the same before its last block (what that block was laid out against).
    const UniqueTiles& tiles() const { return tiles_; }
    UniqueTiles tiles_before_last_block() const;
    // The tiles the file holds, the empty tile included, and as many before its last block.
    uint64_t file_tiles() const { return model_.tiles(); }
    uint64_t file_tiles_before_last_block() const;
    const OutputSwitches& switches() const { return settings_.switches; }

    // Cuts the file back to before `mark`, when it still is the file of the
    // export, `mark.end` long, and holds `text` (the export's text made
    // again) there. A refusal changes nothing and gives the reason alone.
    [[nodiscard]] Outcome undo(const ExportMark& mark, std::string_view text);

    // The run is over: what was put off (the companions of a scripted run,
    // the one sync at its end) is done.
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
    void note_companions(Outcome written);
    Outcome changed();  // after a change of the file: companions (or later), journal cleared

    std::string path_;
    OutputSettings settings_;
    UniqueFd fd_;
    UniqueFd name_lock_;
    FileIdentity identity_;
    bool unnamed_ = false;  // the file has no name until begin
    bool created_ = false;  // made by the claim under its name (where unnamed files are not supported)
    BlockJournal journal_;
    bool companions_stale_ = false;
    uint16_t first_block_ = 0;
    bool holds_empty_tile_ = false;
    OutputModel model_;               // what the file holds, for the companions
    UniqueTiles tiles_;               // with VELTRIN_TILES=unique: the file's tiles, one of each up to flips
    std::string picture_;
    std::string palette_;  // the palette's text: the file read again when the model is out of step
    std::vector<std::string> companion_failures_;  // reported when the run ends
};

}  // namespace veltrin

// The companions of the run's output on the disk, brought in step at the
// cost of the change rather than of the file: each is written whole once,
// then kept open, and a block added or taken back at the file's end
// rewrites only the file's figures at its top and the parts from that block on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/companions.h"
#include "output/output_model.h"
#include "sys/files.h"
#include "sys/outcome.h"
#include "sys/unique_fd.h"

namespace veltrin {

// The scratch name a companion is written under before it is renamed into
// place, for the folder given (with its trailing separator).
using ScratchName = std::function<std::string(const std::string& folder)>;

struct CompanionWrite {
    bool durable = false;   // on the disk before it returns
    bool in_place = false;  // a change may rewrite the files in place: a kill in the middle is mended by the next run
    ScratchName scratch;
    // Where each companion's path leads, links resolved (as the claim found
    // it), in the order of kCompanions; resolved at each write when empty.
    std::array<std::string, std::size(kCompanions)> real;
};

class CompanionFiles {
public:
    // Brings NAME.h, NAME.inc and NAME.table.s beside `output` to describe
    // `model`. A companion this object wrote last, still as it left it (the
    // same file, length and time of change), is rewritten in place from the
    // first part that changed; any other is compared whole and, where it
    // differs, written whole under a scratch name and renamed over. Fails on
    // the first companion that could not be written, naming it.
    [[nodiscard]] Outcome bring_in_step(const std::string& output, const OutputModel& model, const CompanionWrite& how);
    // The model lost blocks since the companions were written (an undo):
    // only its first `blocks` are as they describe them.
    void blocks_cut_to(std::size_t blocks);
    // Closes the files, which are then compared whole again.
    void let_go();

private:
    struct Written {
        UniqueFd fd;
        FileFacts left;                   // the file as this object left it
        std::string top, before;          // its top and what stands before the blocks
        std::vector<uint64_t> block_ends;  // where each block's part ends
    };
    Outcome whole(const std::string& path, Companion companion, const OutputModel& model, const CompanionWrite& how,
                  Written& written);
    // Nothing when the change cannot be made in place (the parts before the blocks moved).
    std::optional<Outcome> in_place(Companion companion, const OutputModel& model, bool durable, Written& written);

    std::string output_;
    std::array<Written, std::size(kCompanions)> written_;
    std::size_t blocks_kept_ = 0;  // the model's first blocks that the files describe as they are
};

// The companions beside `output` (NAME.s~'s for a kept copy) brought to
// describe `model`, each compared whole and written whole where it differs.
[[nodiscard]] Outcome companions_written_whole(const std::string& output, const OutputModel& model,
                                               const CompanionWrite& how);

}  // namespace veltrin

// The claim of every file a run touches: one run per file, by its name and
// by what it is, and never one file in two roles of a run or a file the run
// writes that is one of its standard streams.
#pragma once

#include <string>
#include <vector>

#include "sys/expected.h"
#include "sys/files.h"
#include "sys/unique_fd.h"

namespace veltrin {

// A file of the run and what it is to it ("the C header beside the output").
struct RunRole {
    std::string path;
    std::string role;
    bool written = true;  // the picture is only read: no other run is kept from it
    bool named_alone = false;  // a line about it says its name without the role (the output)
    // Written in place (the output, the recording), not replaced by a
    // rename: what it is is claimed too, so that a hard link of it is refused.
    bool in_place = false;
};

// What a run holds of one of its files: its name, and what it is; and what
// the claim found the path to name.
struct RoleHold {
    UniqueFd name;
    UniqueFd identity;
    PathFacts file;
};

// What a path names to the run: the file a symbolic link leads to, also one
// not there yet (its folder resolved), as a program that writes through the
// link creates it; the path itself when even that cannot be told.
std::string real_path_of(const std::string& path);

// Refuses, with one line and nothing held: two of `roles` that are one file
// (a link, a symbolic link, a name like another's); a written one that is
// standard input, output or error; a written one another veltrin run holds
// (a run that is ending is waited for, up to two seconds). Otherwise the
// locks on the written files' names and the in-place ones' identities, one
// a role, held until they are closed, with what each path names. Each path
// is looked at once, each folder resolved once.
[[nodiscard]] Expected<std::vector<RoleHold>> claim_run_roles(const std::vector<RunRole>& roles);
// The lock on what the file at `path` is now (after it was replaced by a
// rename, its new identity); none when it is not there or held elsewhere.
UniqueFd hold_identity(const std::string& path);

}  // namespace veltrin

// The run's claim on its output file: one run per output, never the picture as output.
#pragma once

#include <string>

#include "sys/outcome.h"

namespace veltrin {

// Taken once, before anything is shown or changed. Refuses, with one line,
// when two of the picture, `output` and `copy` (where the previous output is
// kept) are one file (a link, a symbolic link, the picture named like the
// copy), or when another run holds `output`; a lock whose run has died while
// its write helper finishes is waited for, up to two seconds. Otherwise the
// output is opened (created empty when missing) and locked for the rest of
// the run, and a block left torn by a run killed together with its helper
// is cut back; `note` then says so. An output that cannot be opened or is
// not a regular file is left for its creation to report.
[[nodiscard]] Outcome claim_output(const std::string& picture, const std::string& output, const std::string& copy,
                                   std::string& note);

// The claimed output, open for writing (and reading where allowed); -1 when none was claimed.
int claimed_output_fd();

// Gives the claim up when the run stops before its picture is shown: an
// output the claim created is removed again while it is still empty, so a
// run that changed nothing leaves nothing. (The end of the process gives the
// claim up too.)
void withdraw_output_claim();

}  // namespace veltrin

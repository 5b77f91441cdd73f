// SPDX-License-Identifier: Apache-2.0
// The files a search for a key image looks at: those named, and every
// regular file under the folders named.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace varnoka::cli {

struct WalkProblem {
  std::string path;
  std::error_code error;
};

// Operands that are files are taken as they are (a symbolic link named on the
// command line is followed). Folders are walked recursively, each in name
// order; a symbolic link met inside one is never followed, so a walk stays in
// its tree and cannot loop. Every folder or entry that cannot be read (an
// operand included) is added to `problems` with the system's reason, and the
// walk goes on without it.
std::vector<std::string> CollectFiles(const std::vector<std::string>& operands,
                                      std::vector<WalkProblem>& problems);

}  // namespace varnoka::cli

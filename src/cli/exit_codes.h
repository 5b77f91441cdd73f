// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace varnoka::cli {

// Distinct codes so scripts can tell a wrong key from a full disk.
enum ExitCode : int {
  kExitOk = 0,
  kExitWrongKey = 1,     // wrong key image, or a damaged container
  kExitUsage = 2,        // bad command line
  kExitKeyRejected = 3,  // the key image cannot be loaded or gives a poor key
  kExitIoFailure = 4,    // a file cannot be read or written, or may not be replaced
};

}  // namespace varnoka::cli

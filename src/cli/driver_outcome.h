// SPDX-License-Identifier: Apache-2.0
// The process's exit code for how a driver's run ended. The words were
// printed as the run ended (TerminalServices::Finished).
#pragma once

#include "cipher/file_drivers.h"
#include "cli/exit_codes.h"

namespace varnoka::cli {

inline int ExitCodeFor(DriverOutcome outcome) {
  switch (outcome) {
    case DriverOutcome::kSucceeded:
      return kExitOk;
    case DriverOutcome::kPoorKey:
      return kExitKeyRejected;
    case DriverOutcome::kWrongKey:
    case DriverOutcome::kDamaged:
      return kExitWrongKey;
    case DriverOutcome::kCancelled:
    case DriverOutcome::kReplaceDeclined:
    case DriverOutcome::kSourceUnopenable:
    case DriverOutcome::kTargetUnopenable:
    case DriverOutcome::kReadFailed:
    case DriverOutcome::kWriteFailed:
      return kExitIoFailure;
  }
  return kExitIoFailure;
}

}  // namespace varnoka::cli

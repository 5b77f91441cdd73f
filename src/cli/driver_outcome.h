#pragma once

#include "cipher/driver_messages.h"
#include "cipher/file_drivers.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"

namespace varnoka::cli {

// The drivers have already said what went wrong; this only picks the code.
inline int ExitCodeFor(DriverOutcome outcome) {
  switch (outcome) {
    case DriverOutcome::kSucceeded:
      return kExitOk;
    case DriverOutcome::kPoorKey:
      // ResetKey found what DeriveKey accepted to be poor: only a picture that
      // changed between the two could do that, and the drivers leave the
      // words to the front end.
      Complain(Trim(messages::kPoorQualityKey));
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

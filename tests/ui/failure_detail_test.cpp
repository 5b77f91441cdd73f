// SPDX-License-Identifier: Apache-2.0
// What a failure box adds under its text: the file the outcome is about, and
// the reason, for failures a dialog test cannot bring about (a full disk, a
// read error).
#include "ui/failure_detail.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace varnoka::ui {
namespace {

TEST(FailureDetailTest, TheOutcomesFileAndTheSystemsReason) {
  struct Case {
    DriverOutcome outcome;
    FileError error;
    const char* detail;
  };
  const Case cases[] = {
      {DriverOutcome::kWriteFailed, FileError::System(ENOSPC),
       "Cannot write /out/a.ncr: No space left on device"},
      {DriverOutcome::kTargetUnopenable, FileError::System(EACCES),
       "Cannot create /out/a.ncr: Permission denied"},
      {DriverOutcome::kReadFailed, FileError::System(EIO),
       "Cannot read /in/a.pdf: Input/output error"},
      {DriverOutcome::kSourceUnopenable, FileError::System(EACCES),
       "Cannot open /in/a.pdf: Permission denied"},
      {DriverOutcome::kTargetUnopenable, FileError::Refusal(FileError::Kind::kIsTheInput),
       "Cannot create /out/a.ncr: It is the file being read"},
      {DriverOutcome::kWriteFailed, FileError::Refusal(FileError::Kind::kExists),
       "Cannot write /out/a.ncr: File exists"},
      {DriverOutcome::kReadFailed, FileError::Refusal(FileError::Kind::kChanged),
       "Cannot read /in/a.pdf: It changed while being read"},
      // Outcomes about no failed file add nothing.
      {DriverOutcome::kSucceeded, {}, ""},
      {DriverOutcome::kWrongKey, {}, ""},
      {DriverOutcome::kCancelled, {}, ""},
      {DriverOutcome::kReplaceDeclined, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    DriverReport report;
    report.outcome = c.outcome;
    report.source = "/in/a.pdf";
    report.output = "/out/a.ncr";
    report.error = c.error;
    EXPECT_EQ(FailureDetail(report).toStdString(), c.detail);
  }
}

}  // namespace
}  // namespace varnoka::ui

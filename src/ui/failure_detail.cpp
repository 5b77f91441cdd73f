// SPDX-License-Identifier: Apache-2.0
#include "ui/failure_detail.h"

#include <system_error>

#include "ui/shell_texts.h"

namespace varnoka::ui {

QString ReasonOf(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::kSystem:
      return QString::fromStdString(std::generic_category().message(error.system_error));
    case FileError::Kind::kNotRegularFile:
      return ToQString(texts::kReasonNotRegularFile);
    case FileError::Kind::kIsTheInput:
      return ToQString(texts::kReasonIsTheInput);
    case FileError::Kind::kIsProtected:
      return ToQString(texts::kReasonIsTheKeyImage);
    case FileError::Kind::kExists:
      return ToQString(texts::kReasonExists);
    case FileError::Kind::kChanged:
      return ToQString(texts::kReasonChanged);
    case FileError::Kind::kIsAnOperand:
      return ToQString(texts::kReasonIsAnOperand);
    case FileError::Kind::kNone:
      break;
  }
  return ToQString(texts::kReasonUnknown);
}

QString FailureDetail(FileAction action, const std::string& path, const FileError& error) {
  std::string_view words = texts::kCannotOpen;
  switch (action) {
    case FileAction::kOpen:
      words = texts::kCannotOpen;
      break;
    case FileAction::kRead:
      words = texts::kCannotRead;
      break;
    case FileAction::kCreate:
      words = texts::kCannotCreate;
      break;
    case FileAction::kWrite:
      words = texts::kCannotWrite;
      break;
  }
  return ToQString(words).arg(FromEnginePath(path), ReasonOf(error));
}

QString FailureDetail(const DriverReport& report) {
  switch (report.outcome) {
    case DriverOutcome::kSourceUnopenable:
      return FailureDetail(FileAction::kOpen, report.Subject(), report.error);
    case DriverOutcome::kReadFailed:
      return FailureDetail(FileAction::kRead, report.Subject(), report.error);
    case DriverOutcome::kTargetUnopenable:
      return FailureDetail(FileAction::kCreate, report.Subject(), report.error);
    case DriverOutcome::kWriteFailed:
      return FailureDetail(FileAction::kWrite, report.Subject(), report.error);
    case DriverOutcome::kSucceeded:
    case DriverOutcome::kPoorKey:
    case DriverOutcome::kCancelled:
    case DriverOutcome::kReplaceDeclined:
    case DriverOutcome::kWrongKey:
    case DriverOutcome::kDamaged:
      break;
  }
  return {};
}

}  // namespace varnoka::ui

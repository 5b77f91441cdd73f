// SPDX-License-Identifier: Apache-2.0
// Driver services that answer from a script and record what the drivers
// reported, in order.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cipher/file_drivers.h"

namespace varnoka::testing {

class RecordingServices : public DriverServices {
 public:
  // Answers to AskDestination in order; nullopt is a cancel.
  std::deque<std::optional<std::string>> destinations;
  bool may_replace = false;
  int cancel_after_progress_calls = -1;  // -1: never
  std::optional<FileIdentity> protected_file;
  // Runs at every progress report, to change the disk while a run is busy.
  std::function<void()> on_progress;

  // "phase: destination|transforming", "ask: container|restored",
  // "replace? <path>", "end: <outcome> <the file it is about>", in the order
  // they happened.
  std::vector<std::string> events;
  // "path: reason" for the file error a run ended with, reasons as strerror
  // gives them or the refusal's name.
  std::vector<std::string> file_errors;
  std::vector<DriverReport> reports;

  void PhaseStarted(DriverPhase phase) override {
    events.push_back(phase == DriverPhase::kTransforming ? "phase: transforming"
                                                         : "phase: destination");
  }
  std::optional<std::string> AskDestination(DestinationKind kind) override {
    events.push_back(kind == DestinationKind::kContainer ? "ask: container" : "ask: restored");
    if (destinations.empty()) return std::nullopt;
    auto answer = destinations.front();
    destinations.pop_front();
    return answer;
  }
  bool MayReplace(const std::string& path) override {
    events.push_back("replace? " + path);
    return may_replace;
  }
  void Progress(uint64_t, uint64_t) override {
    ++progress_calls;
    if (on_progress) on_progress();
  }
  bool CancelRequested() override {
    return cancel_after_progress_calls >= 0 && progress_calls >= cancel_after_progress_calls;
  }
  std::optional<FileIdentity> ProtectedFile() override { return protected_file; }
  void Finished(const DriverReport& report) override {
    events.push_back("end: " + Name(report.outcome) + " " + report.Subject());
    if (report.error) file_errors.push_back(report.Subject() + ": " + Reason(report.error));
    reports.push_back(report);
  }

  static std::string Name(DriverOutcome outcome) {
    switch (outcome) {
      case DriverOutcome::kSucceeded:
        return "succeeded";
      case DriverOutcome::kPoorKey:
        return "poor key";
      case DriverOutcome::kCancelled:
        return "cancelled";
      case DriverOutcome::kReplaceDeclined:
        return "replace declined";
      case DriverOutcome::kSourceUnopenable:
        return "source unopenable";
      case DriverOutcome::kTargetUnopenable:
        return "target unopenable";
      case DriverOutcome::kWrongKey:
        return "wrong key";
      case DriverOutcome::kDamaged:
        return "damaged";
      case DriverOutcome::kReadFailed:
        return "read failed";
      case DriverOutcome::kWriteFailed:
        return "write failed";
    }
    return "?";
  }
  static std::string Reason(const FileError& error) {
    switch (error.kind) {
      case FileError::Kind::kSystem:
        return std::strerror(error.system_error);
      case FileError::Kind::kNotRegularFile:
        return "not a regular file";
      case FileError::Kind::kIsTheInput:
        return "is the input";
      case FileError::Kind::kIsProtected:
        return "is protected";
      case FileError::Kind::kExists:
        return "exists";
      case FileError::Kind::kIsAnOperand:
        return "is an operand";
      case FileError::Kind::kChanged:
        return "changed";
      case FileError::Kind::kNone:
        break;
    }
    return "no error";
  }

  int progress_calls = 0;
};

}  // namespace varnoka::testing

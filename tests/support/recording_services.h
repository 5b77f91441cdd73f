// Driver services that answer from a script and record what the drivers
// said, in order.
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

  // "status: ...", "message: ...", "ask: container|restored", "result: ...",
  // "replace? ...", in the order they happened.
  std::vector<std::string> events;
  std::vector<std::string> messages;  // the message texts alone
  // "path: reason" for every file error reported, reasons as strerror gives
  // them or the refusal's name.
  std::vector<std::string> file_errors;

  void SetStatusText(std::string_view text) override {
    events.push_back("status: " + std::string(text));
  }
  void ShowMessage(std::string_view text) override {
    events.push_back("message: " + std::string(text));
    messages.emplace_back(text);
  }
  std::optional<std::string> AskDestination(DestinationKind kind) override {
    events.push_back(kind == DestinationKind::kContainer ? "ask: container" : "ask: restored");
    if (destinations.empty()) return std::nullopt;
    auto answer = destinations.front();
    destinations.pop_front();
    return answer;
  }
  void ShowResultPath(std::string_view path) override {
    events.push_back("result: " + std::string(path));
  }
  bool MayReplace(const std::string& path) override {
    events.push_back("replace? " + path);
    return may_replace;
  }
  void Progress(uint64_t, uint64_t) override {
    ++progress_calls;
    if (on_progress) on_progress();
  }
  void ReportFileError(FileRole, const std::string& path, const FileError& error) override {
    file_errors.push_back(path + ": " + Reason(error));
  }
  std::optional<FileIdentity> ProtectedFile() override { return protected_file; }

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
      case FileError::Kind::kNone:
        break;
    }
    return "no error";
  }
  bool CancelRequested() override {
    return cancel_after_progress_calls >= 0 && progress_calls >= cancel_after_progress_calls;
  }

  int progress_calls = 0;
};

}  // namespace varnoka::testing

// SPDX-License-Identifier: Apache-2.0
// The drivers' services as seen from the thread a driver runs on: every call
// that shows or asks something is carried out by the user-interface thread's
// services while the driver waits, so the order of what the dialog shows
// follows the driver's own. Progress is posted without waiting, and the
// cancel question is answered from a flag, never by the user-interface
// thread.
#pragma once

#include <QString>
#include <atomic>

#include "cipher/file_drivers.h"
#include "image/decoder.h"
#include "ui/background_run.h"
#include "ui/shell_toolkit.h"

namespace varnoka::ui {

class MarshalledServices final : public DriverServices {
 public:
  MarshalledServices(DriverServices& ui_services, BackgroundRun& run);

  void PhaseStarted(DriverPhase phase) override;
  std::optional<std::string> AskDestination(DestinationKind kind) override;
  bool MayReplace(const std::string& path) override;
  void Progress(uint64_t done, uint64_t total) override;
  bool CancelRequested() override;
  std::optional<FileIdentity> ProtectedFile() override;
  void Finished(const DriverReport& report) override;

 private:
  DriverServices& ui_;
  BackgroundRun& run_;
};

// A picture library's warnings and errors, shown by the user-interface thread
// as they come, while the loading waits.
class MarshalledDiagnostics final : public LoadDiagnostics {
 public:
  MarshalledDiagnostics(ShellToolkit& toolkit, QWidget* owner, BackgroundRun& run);

  void Warning(std::string_view module, std::string_view message) override;
  void Error(std::string_view module, std::string_view message) override;

 private:
  void Show(LoadNoticeKind kind, std::string_view module, std::string_view message);

  ShellToolkit& toolkit_;
  QWidget* owner_;
  BackgroundRun& run_;
};

}  // namespace varnoka::ui

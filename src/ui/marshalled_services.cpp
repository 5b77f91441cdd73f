// SPDX-License-Identifier: Apache-2.0
#include "ui/marshalled_services.h"

#include <string>

#include "ui/shell_texts.h"

namespace varnoka::ui {

MarshalledServices::MarshalledServices(DriverServices& ui_services, BackgroundRun& run)
    : ui_(ui_services), run_(run) {}

// The report the driver passes lives on its own stack; it stays valid
// because each call waits for the user-interface thread to finish with it.
void MarshalledServices::PhaseStarted(DriverPhase phase) {
  run_.OnUi([&] { ui_.PhaseStarted(phase); });
}

std::optional<std::string> MarshalledServices::AskDestination(DestinationKind kind) {
  std::optional<std::string> answer;
  run_.OnUi([&] { answer = ui_.AskDestination(kind); });
  return answer;
}

bool MarshalledServices::MayReplace(const std::string& path) {
  bool answer = false;
  run_.OnUi([&] { answer = ui_.MayReplace(path); });
  return answer;
}

void MarshalledServices::Progress(uint64_t done, uint64_t total) {
  DriverServices* ui = &ui_;
  run_.PostToUi([ui, done, total] { ui->Progress(done, total); });
}

bool MarshalledServices::CancelRequested() {
  return run_.CancelRequested();
}

std::optional<FileIdentity> MarshalledServices::ProtectedFile() {
  std::optional<FileIdentity> file;
  run_.OnUi([&] { file = ui_.ProtectedFile(); });
  return file;
}

void MarshalledServices::Finished(const DriverReport& report) {
  run_.OnUi([&] { ui_.Finished(report); });
}

MarshalledDiagnostics::MarshalledDiagnostics(ShellToolkit& toolkit, QWidget* owner,
                                             BackgroundRun& run)
    : toolkit_(toolkit), owner_(owner), run_(run) {}

void MarshalledDiagnostics::Warning(std::string_view module, std::string_view message) {
  Show(LoadNoticeKind::kWarning, module, message);
}

void MarshalledDiagnostics::Error(std::string_view module, std::string_view message) {
  Show(LoadNoticeKind::kError, module, message);
}

void MarshalledDiagnostics::Show(LoadNoticeKind kind, std::string_view module,
                                 std::string_view message) {
  run_.OnUi([&] { toolkit_.ShowLoadNotice(owner_, kind, ToQString(module), ToQString(message)); });
}

}  // namespace varnoka::ui

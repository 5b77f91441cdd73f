// SPDX-License-Identifier: Apache-2.0
#include "scripted_toolkit.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "cipher/container_format.h"

namespace varnoka::ui::testing {

std::optional<ChosenFile> ScriptedToolkit::RunFileDialog(QWidget*, const FileDialogSpec& form) {
  static const char* const kRows = "KPECD";
  std::string event = std::string("dialog ") + kRows[static_cast<int>(form.row)];
  if (status_probe) event += " (" + status_probe().toStdString() + ")";
  events.push_back(event);
  if (file_answers.empty()) {
    ADD_FAILURE() << "no answer scripted for " << event;
    return std::nullopt;
  }
  std::optional<std::string> answer = file_answers.front();
  file_answers.pop_front();
  if (!answer) return std::nullopt;
  return ChosenFile{*answer, ExtensionOfName(*answer)};
}

void ScriptedToolkit::ShowMessage(QWidget*, const QString& text) {
  events.push_back("message: " + text.toStdString());
  messages.push_back(text.toStdString());
  if (on_message) on_message();
}

bool ScriptedToolkit::ConfirmReplace(QWidget*, const QString& path) {
  events.push_back("replace? " + path.toStdString());
  if (replace_answers.empty()) {
    ADD_FAILURE() << "no answer scripted for replacing " << path.toStdString();
    return false;
  }
  const bool answer = replace_answers.front();
  replace_answers.pop_front();
  return answer;
}

bool ScriptedToolkit::ConfirmStopRun(QWidget*, const QString& question) {
  events.push_back("ask: " + question.toStdString());
  if (stop_answers.empty()) {
    ADD_FAILURE() << "no answer scripted for " << question.toStdString();
    return false;
  }
  const bool answer = stop_answers.front();
  stop_answers.pop_front();
  return answer;
}

void ScriptedToolkit::ShowLoadNotice(QWidget*, LoadNoticeKind kind, const QString& module,
                                     const QString& message) {
  events.push_back(std::string("notice ") +
                   (kind == LoadNoticeKind::kWarning ? "warning " : "error ") +
                   module.toStdString() + ": " + message.toStdString());
}

void ScriptedToolkit::RunModal(QDialog& dialog) {
  events.push_back("modal: " + dialog.windowTitle().toStdString());
  if (on_modal) on_modal(dialog);
}

bool ScriptedToolkit::OpenWithDesktop(const QString& path) {
  events.push_back("open: " + path.toStdString());
  return desktop_opens;
}

}  // namespace varnoka::ui::testing

// SPDX-License-Identifier: Apache-2.0
#include "scripted_toolkit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "cipher/container_format.h"

namespace varnoka::ui::testing {

std::optional<ChosenFile> ScriptedToolkit::RunFileDialog(QWidget*, const FileDialogForm& form) {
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

void ScriptedToolkit::ShowMessage(QWidget*, const QString& text, const QString& detail) {
  events.push_back("message: " + text.toStdString());
  messages.push_back(text.toStdString());
  details.push_back(detail.toStdString());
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
  const std::optional<bool> answer = stop_answers.front();
  stop_answers.pop_front();
  if (answer) return *answer;
  // As a box left open does: events go on being handled until it closes.
  question_open_ = true;
  if (!QTest::qWaitFor([&] { return !question_open_; }, 120000)) {
    ADD_FAILURE() << "the question was never withdrawn: " << question.toStdString();
    question_open_ = false;
  }
  return false;
}

void ScriptedToolkit::WithdrawStopQuestion() {
  if (!question_open_) return;
  question_open_ = false;
  events.push_back("withdrawn");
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

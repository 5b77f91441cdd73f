// SPDX-License-Identifier: Apache-2.0
// The toolkit layer with a person's answers scripted in advance: file dialogs
// answer from a queue, questions from another, and every box the dialog shows
// is recorded in order instead of waiting for a click.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/shell_toolkit.h"

namespace varnoka::ui::testing {

class ScriptedToolkit final : public ShellToolkit {
 public:
  // Full paths as the file dialogs would return them; nullopt is a cancel.
  std::deque<std::optional<std::string>> file_answers;
  // Answers to "may this file be replaced?".
  std::deque<bool> replace_answers;
  // Answers to "stop the run and quit?"; nullopt leaves the question open
  // until it is withdrawn.
  std::deque<std::optional<bool>> stop_answers;
  // Reads the status line when a file dialog opens, to see what it says
  // while the person chooses.
  std::function<QString()> status_probe;
  // Whether the desktop has a viewer for what OpenWithDesktop is given.
  bool desktop_opens = true;
  // Runs on each modal dialog instead of showing it.
  std::function<void(QDialog&)> on_modal;
  // Runs as each message box would open, to see what stands behind it.
  std::function<void()> on_message;

  // In order: "dialog K (<status>)", "message: <text>", "replace? <path>",
  // "ask: <question>", "withdrawn", "notice <title>: <text>",
  // "modal: <title>", "open: <path>".
  std::vector<std::string> events;
  std::vector<std::string> messages;  // the message texts alone
  std::vector<std::string> details;   // what stood under each, often nothing

  std::optional<ChosenFile> RunFileDialog(QWidget* owner, const FileDialogForm& form) override;
  void ShowMessage(QWidget* owner, const QString& text, const QString& detail) override;
  bool ConfirmReplace(QWidget* owner, const QString& path) override;
  bool ConfirmStopRun(QWidget* owner, const QString& question) override;
  void WithdrawStopQuestion() override;
  void ShowLoadNotice(QWidget* owner, LoadNoticeKind kind, const QString& module,
                      const QString& message) override;
  void RunModal(QDialog& dialog) override;
  bool OpenWithDesktop(const QString& path) override;

 private:
  bool question_open_ = false;
};

}  // namespace varnoka::ui::testing

// SPDX-License-Identifier: Apache-2.0
// The few toolkit operations the main dialog's commands need that wait for a
// person: file dialogs, message boxes, questions, modal boxes and handing a
// file to the desktop. The commands go through this interface only, so they
// run the same against the real toolkit and against scripted answers.
#pragma once

#include <QString>
#include <optional>

#include "ui/file_dialogs.h"

class QDialog;
class QWidget;

namespace varnoka::ui {

enum class LoadNoticeKind { kWarning, kError };

class ShellToolkit {
 public:
  virtual ~ShellToolkit() = default;

  // A file dialog modal to `owner`; nullopt when the user cancels.
  virtual std::optional<ChosenFile> RunFileDialog(QWidget* owner, const FileDialogForm& form) = 0;

  // A modal box with the text, an OK button only and no icon, captioned with
  // the application's title; `detail`, when there is one, stands under the
  // text. Returns when it is closed.
  virtual void ShowMessage(QWidget* owner, const QString& text, const QString& detail) = 0;

  // Whether an existing file may be replaced by a new one of the same name.
  virtual bool ConfirmReplace(QWidget* owner, const QString& path) = 0;

  // Whether a running encryption or decryption may be stopped so the
  // program can end; the question is answered No unless the person says
  // otherwise.
  virtual bool ConfirmStopRun(QWidget* owner, const QString& question) = 0;

  // Closes the stop question while it is open, as answered No: the run it
  // asks about has ended, and a question about it would outlive its reason.
  // Nothing when no such question is open.
  virtual void WithdrawStopQuestion() = 0;

  // What a picture library reported while a picture was loading.
  virtual void ShowLoadNotice(QWidget* owner, LoadNoticeKind kind, const QString& module,
                              const QString& message) = 0;

  // Shows a dialog modally and returns when it is closed.
  virtual void RunModal(QDialog& dialog) = 0;

  // Opens a file with the desktop's viewer for its type. False, and nothing
  // said, when there is no viewer.
  virtual bool OpenWithDesktop(const QString& path) = 0;
};

}  // namespace varnoka::ui

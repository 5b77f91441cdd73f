// SPDX-License-Identifier: Apache-2.0
// The toolkit operations on real Qt widgets.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <memory>

#include "ui/shell_toolkit.h"

namespace varnoka::ui {

class QtShellToolkit final : public ShellToolkit {
 public:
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
  QPointer<QMessageBox> stop_question_;  // while it is open
};

// A file dialog set up for one row: title, filters, the default extension
// following the selected filter, and the overwrite question only where no
// other one follows (the restored file's real name is asked about later).
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const FileDialogForm& form);

// The path and extension of the file a dialog was confirmed with.
ChosenFile ChosenFileOf(const QFileDialog& dialog);

}  // namespace varnoka::ui

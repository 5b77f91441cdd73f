// SPDX-License-Identifier: Apache-2.0
#include "ui/qt_shell_toolkit.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

#include "cipher/container_format.h"
#include "ui/screen_fit.h"
#include "ui/shell_texts.h"

namespace varnoka::ui {
namespace {

// How wide a line of a box's text may be before a long path in it is given
// places to wrap: about what a message box allows itself.
int LineWidthFor(const QMessageBox& box) {
  return qMax(100, qMin(500, AvailableGeometryOf(&box).width() / 2) - 40);
}

// A yes-or-no question whose answer is No unless the person chooses Yes.
// `open` points at the box while it waits for the answer.
bool AskYesNo(QWidget* owner, QMessageBox::Icon icon, const QString& question,
              QPointer<QMessageBox>* open = nullptr) {
  QMessageBox box(icon, ToQString(texts::kApplicationTitle), QString(),
                  QMessageBox::Yes | QMessageBox::No, owner);
  box.setTextFormat(Qt::PlainText);
  box.setText(BreakableText(question, box.font(), LineWidthFor(box)));
  box.setDefaultButton(QMessageBox::No);
  if (open != nullptr) *open = &box;
  const int answer = box.exec();
  if (open != nullptr) *open = nullptr;
  return answer == QMessageBox::Yes;
}

}  // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const FileDialogForm& form) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // The display names already show their patterns; the toolkit's copy of
  // them would only repeat it.
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setWindowTitle(ToQString(form.title));
  dialog->setAcceptMode(form.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(form.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The container's name is final as the dialog confirms it, so the dialog
  // asks before replacing it. A restored file gets the stored extension
  // after this dialog, and that name is asked about once it is known.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, form.row != FileDialogRow::kSaveContainer);
  dialog->setNameFilters(ToolkitNameFilters(ParseFilter(form.filter)));
  dialog->setDefaultSuffix(DefaultSuffixFor(form, 0));
  // Which entry is selected, told by its full form or by the name the list
  // shows once the pattern part is hidden.
  QFileDialog* raw = dialog.get();
  const std::vector<FilterEntry> entries = ParseFilter(form.filter);
  const QStringList filters = dialog->nameFilters();
  QObject::connect(raw, &QFileDialog::filterSelected, raw, [raw, form, entries, filters] {
    const QString selected = raw->selectedNameFilter();
    int index = -1;
    for (qsizetype i = 0; i < filters.size() && i < static_cast<qsizetype>(entries.size()); ++i) {
      if (filters[i] == selected || entries[static_cast<size_t>(i)].name.simplified() == selected) {
        index = static_cast<int>(i);
        break;
      }
    }
    raw->setDefaultSuffix(DefaultSuffixFor(form, index));
  });
  return dialog;
}

ChosenFile ChosenFileOf(const QFileDialog& dialog) {
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  const std::string path = ToEnginePath(QFileInfo(files.first()).absoluteFilePath());
  return {path, ExtensionOfName(path)};
}

std::optional<ChosenFile> QtShellToolkit::RunFileDialog(QWidget* owner,
                                                        const FileDialogForm& form) {
  std::unique_ptr<QFileDialog> dialog = MakeFileDialog(owner, form);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  ChosenFile chosen = ChosenFileOf(*dialog);
  if (chosen.path.empty()) return std::nullopt;
  return chosen;
}

void QtShellToolkit::ShowMessage(QWidget* owner, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(texts::kApplicationTitle), QString(),
                  QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  // A long path wraps between its folders, or within a name too long for a
  // line, instead of running off the box.
  box.setText(BreakableText(text, box.font(), LineWidthFor(box)));
  if (!detail.isEmpty()) {
    box.setInformativeText(BreakableText(detail, box.font(), LineWidthFor(box)));
    // A path is never markup, whatever it holds.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      label->setTextFormat(Qt::PlainText);
    }
  }
  box.exec();
}

bool QtShellToolkit::ConfirmReplace(QWidget* owner, const QString& path) {
  return AskYesNo(owner, QMessageBox::Warning,
                  ToQString(texts::kReplaceQuestion).arg(QFileInfo(path).fileName()));
}

bool QtShellToolkit::ConfirmStopRun(QWidget* owner, const QString& question) {
  return AskYesNo(owner, QMessageBox::Question, question, &stop_question_);
}

void QtShellToolkit::WithdrawStopQuestion() {
  if (stop_question_ != nullptr) stop_question_->done(QMessageBox::No);
}

void QtShellToolkit::ShowLoadNotice(QWidget* owner, LoadNoticeKind kind, const QString& module,
                                    const QString& message) {
  const bool warning = kind == LoadNoticeKind::kWarning;
  QMessageBox box(
      warning ? QMessageBox::Information : QMessageBox::Warning,
      ToQString(warning ? texts::kLoadWarningTitle : texts::kLoadErrorTitle).arg(module), message,
      QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtShellToolkit::RunModal(QDialog& dialog) {
  dialog.exec();
}

bool QtShellToolkit::OpenWithDesktop(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace varnoka::ui

// The five working commands of the main dialog and the services the
// container drivers use while one of them runs.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "cipher/driver_messages.h"
#include "cipher/file_io.h"
#include "ui/about_dlg.h"
#include "ui/logical_space.h"
#include "ui/main_dlg.h"
#include "ui/main_dlg_template.h"
#include "ui/marshalled_services.h"
#include "ui/picture_drawing.h"
#include "ui/shell_texts.h"

namespace varnoka::ui {
namespace {

constexpr int kCommandButtons[] = {kLoadPlainButton, kEncryptButton, kLoadContainerButton,
                                   kDecryptButton, kLoadKeyButton};

// The load commands prove a file can be read when it is chosen; the drivers
// open it again when they run.
bool OpensForReading(const std::string& path) {
  return RealFileSystem().OpenInput(path) != nullptr;
}

}  // namespace

void CMainDlg::OnLoadKeyImage() {
  if (run_.Busy()) return;
  SetStatus(texts::kSelectKeyImageStatus);
  const std::optional<ChosenFile> chosen =
      toolkit_.RunFileDialog(this, FileDialogFor(FileDialogRow::K));
  if (!chosen) {
    Welcome();
    return;
  }
  LoadKeyImage(chosen->path);
}

void CMainDlg::LoadKeyImage(const std::string& path) {
  StartRun(false, [this, path] {
    MarshalledDiagnostics diagnostics(toolkit_, this, run_);
    Picture loaded;
    LoadReport report;
    // The extension picks the decoder, compared exactly; anything else is
    // recognised by content. A failed load leaves the key as it was.
    if (!LoadKeyPicture(loaded, path, &diagnostics, &report)) {
      run_.OnUi([&] {
        Welcome();
        Message(messages::kImageCannotBeLoaded);
      });
      return;
    }
    QImage preview = ToQImage(loaded);
    run_.OnUi([&] { AdoptKeyImage(loaded, preview, path); });
    // Only reads of the key image happen while the dialog may paint it.
    const KeyVerdict verdict = DeriveKeyVerdict(key_);
    run_.OnUi([&] {
      ApplyVerdict(verdict);
      // After the load's own messages, so that the dialog's steps stay as
      // they are.
      if (report.incomplete) Message(texts::kIncompleteKeyImage);
    });
  });
}

void CMainDlg::AdoptKeyImage(Picture& picture, QImage& preview, const std::string& path) {
  key_.keyImage.Swap(picture);
  preview_.swap(preview);
  // The new picture shows at once, before it is judged; later repaints show
  // it only if it becomes the key.
  preview_once_ = true;
  repaint(ToClient(kPreviewRect, size()));
  preview_once_ = false;
  ShowPath(kKeyPathBox, path);
}

void CMainDlg::ApplyVerdict(KeyVerdict verdict) {
  switch (verdict) {
    case KeyVerdict::kPoorBalance:
      Welcome();
      Message(messages::kNotGoodRandomNumbers);
      state_.KeyImageGood = 0;
      return;
    case KeyVerdict::kPoorQuality:
      state_.KeyImageGood = 1;
      Welcome();
      Message(messages::kPoorQualityKey);
      state_.KeyImageGood = 0;
      return;
    case KeyVerdict::kAccepted:
      state_.KeyImageGood = 1;
      Welcome();
      return;
  }
}

void CMainDlg::OnLoadPlainFile() {
  if (run_.Busy()) return;
  SetStatus(texts::kSelectPlainFileStatus);
  const std::optional<ChosenFile> chosen =
      toolkit_.RunFileDialog(this, FileDialogFor(FileDialogRow::P));
  if (!chosen) {
    Welcome();
    return;
  }
  ChoosePlainFile(*chosen);
}

void CMainDlg::ChoosePlainFile(const ChosenFile& chosen) {
  if (run_.Busy()) return;
  if (!OpensForReading(chosen.path)) {
    // The path box keeps showing the earlier choice, which no longer counts.
    Message(texts::kPlainFileNotOpened);
    state_.PlainFileChosen = 0;
    Welcome();
    return;
  }
  state_.PlainPath = chosen.path;
  ShowPath(kPlainPathBox, state_.PlainPath);
  state_.PlainFileChosen = 1;
  state_.PlainExtension = chosen.extension;
  Welcome();
}

void CMainDlg::OnEncrypt() {
  if (run_.Busy()) return;
  // The key comes first: with nothing chosen, the key is what is asked for.
  if (state_.KeyImageGood != 1) {
    Message(texts::kSelectKeyImage);
    return;
  }
  if (state_.PlainFileChosen != 1) {
    Message(texts::kSelectFileToEncrypt);
    return;
  }
  RunDriver(DestinationKind::kContainer,
            [this, path = state_.PlainPath, extension = state_.PlainExtension](DriverServices& s) {
              return EncryptFile(key_, s, path, extension);
            });
}

void CMainDlg::OnLoadContainer() {
  if (run_.Busy()) return;
  SetStatus(texts::kSelectContainerStatus);
  const std::optional<ChosenFile> chosen =
      toolkit_.RunFileDialog(this, FileDialogFor(FileDialogRow::C));
  if (!chosen) {
    Welcome();
    return;
  }
  ChooseContainer(*chosen);
}

void CMainDlg::ChooseContainer(const ChosenFile& chosen) {
  if (run_.Busy()) return;
  // Whether the container fits the key is found out only when decrypting.
  if (!OpensForReading(chosen.path)) {
    Message(texts::kContainerNotOpened);
    state_.ContainerChosen = 0;
    Welcome();
    return;
  }
  state_.ContainerPath = chosen.path;
  ShowPath(kContainerPathBox, state_.ContainerPath);
  state_.ContainerChosen = 1;
  Welcome();
}

void CMainDlg::OnDecrypt() {
  if (run_.Busy()) return;
  if (state_.KeyImageGood != 1) {
    Message(texts::kSelectKeyImage);
    return;
  }
  if (state_.ContainerChosen != 1) {
    Message(texts::kSelectFileToDecrypt);
    return;
  }
  RunDriver(DestinationKind::kRestoredFile, [this, path = state_.ContainerPath](DriverServices& s) {
    return DecryptFile(key_, s, path);
  });
}

void CMainDlg::RunDriver(DestinationKind kind,
                         std::function<DriverOutcome(DriverServices&)> driver) {
  services_.kind = kind;
  StartRun(true, [this, driver = std::move(driver)] {
    MarshalledServices services(services_, run_);
    if (driver(services) == DriverOutcome::kPoorKey) {
      // No file was opened and the status line is left as it was.
      run_.OnUi([&] {
        Message(messages::kPoorQualityKey);
        state_.KeyImageGood = 0;
      });
    }
  });
}

void CMainDlg::StartRun(bool cancellable, std::function<void()> work) {
  run_cancellable_ = cancellable;
  // Disabling the focused button would push the focus on to the next
  // control; it returns when the run ends.
  focus_before_run_ = focusWidget();
  for (int id : kCommandButtons) controls_.at(id)->setEnabled(false);
  progress_delay_.start();
  run_.Start(std::move(work), [this] { RunEnded(); });
}

void CMainDlg::RunEnded() {
  progress_delay_.stop();
  progress_->hide();
  cancel_->hide();
  for (int id : kCommandButtons) controls_.at(id)->setEnabled(true);
  if (focus_before_run_ && focus_before_run_->isVisible()) focus_before_run_->setFocus();
  emit RunFinished();
  if (close_pending_) {
    close_pending_ = false;
    QDialog::done(close_result_);
  }
}

void CMainDlg::ShowProgress(int permille) {
  if (permille < 0) {
    progress_->setRange(0, 0);  // busy, length unknown
  } else {
    progress_->setRange(0, 1000);
    progress_->setValue(permille);
  }
  progress_->show();
  cancel_->setVisible(run_cancellable_);
  cancel_->setEnabled(!run_.CancelRequested());
}

void CMainDlg::OnCancelRun() {
  if (!run_.Busy() || !run_cancellable_) return;
  run_.RequestCancel();
  cancel_->setEnabled(false);
}

void CMainDlg::OnHelp() {
  // The help file the design names is used when it sits in the current
  // directory; otherwise the pages shipped with the program. Neither case
  // says anything when there is nothing to open.
  const QString help_file = ToQString(texts::kHelpFileName);
  if (QFileInfo(help_file).isFile()) {
    toolkit_.OpenWithDesktop(help_file);
    return;
  }
  const QString shipped = resources_.Find(QStringLiteral("help/index.html"));
  if (!shipped.isEmpty()) toolkit_.OpenWithDesktop(shipped);
}

void CMainDlg::OnExit() {
  // Nothing is saved.
  done(QDialog::Rejected);
}

void CMainDlg::OnAbout() {
  CAboutDlg about(this);
  toolkit_.RunModal(about);
}

// --- Services for the drivers, on the user-interface thread -----------------

void CMainDlg::DialogServices::SetStatusText(std::string_view text) {
  dialog_.SetStatus(text);
}

void CMainDlg::DialogServices::ShowMessage(std::string_view text) {
  dialog_.Message(text);
}

std::optional<std::string> CMainDlg::DialogServices::AskDestination(DestinationKind asked) {
  const FileDialogRow row =
      asked == DestinationKind::kContainer ? FileDialogRow::E : FileDialogRow::D;
  std::optional<ChosenFile> chosen = dialog_.toolkit_.RunFileDialog(&dialog_, FileDialogFor(row));
  if (!chosen) return std::nullopt;
  confirmed_by_dialog_ = asked == DestinationKind::kContainer ? chosen->path : std::string();
  return chosen->path;
}

void CMainDlg::DialogServices::ShowResultPath(std::string_view path) {
  dialog_.ShowPath(kind == DestinationKind::kContainer ? kSavedPathBox : kRestoredPathBox,
                   std::string(path));
}

bool CMainDlg::DialogServices::MayReplace(const std::string& path) {
  // Save dialog E has asked already; the restored file's name, the chosen
  // path plus the stored extension, is seen here for the first time.
  if (!confirmed_by_dialog_.empty() && path == confirmed_by_dialog_) return true;
  return dialog_.toolkit_.ConfirmReplace(&dialog_, FromEnginePath(path));
}

void CMainDlg::DialogServices::Progress(uint64_t done, uint64_t total) {
  // The last report comes as the run ends; a run short enough to need no
  // more than that shows no bar at all.
  if (!dialog_.run_.Busy() || (total != 0 && done >= total)) return;
  dialog_.ShowProgress(total == 0 ? -1 : static_cast<int>(done * 1000 / total));
}

bool CMainDlg::DialogServices::CancelRequested() {
  return dialog_.run_.CancelRequested();
}

}  // namespace varnoka::ui

// SPDX-License-Identifier: Apache-2.0
// The five working commands of the main dialog and the services the
// container drivers use while one of them runs.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "cipher/container_format.h"
#include "files/file_io.h"
#if VARNOKA_FINGERPRINT
#include "key/key_fingerprint.h"
#include "platform/test_hooks.h"
#endif
#include "ui/about_dlg.h"
#include "ui/failure_detail.h"
#include "ui/help_window.h"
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
// open it again when they run. Why not, when it cannot.
FileError OpenForReadingFails(const std::string& path) {
  FileError error;
  if (RealFileSystem().OpenInput(path, error) != nullptr) return {};
  if (!error) error = FileError::System(EIO);
  return error;
}

}  // namespace

std::optional<ChosenFile> CMainDlg::AskForFile(std::string_view status, FileDialogRow row) {
  SetStatus(status);
  std::optional<ChosenFile> chosen = toolkit_.RunFileDialog(this, FileDialogFor(row));
  if (!chosen) Welcome();
  return chosen;
}

void CMainDlg::OnLoadKeyImage() {
  if (run_.Busy()) return;
  if (auto chosen = AskForFile(texts::kSelectKeyImageStatus, FileDialogRow::kKeyImage)) {
    LoadKeyImage(chosen->path);
  }
}

void CMainDlg::LoadKeyImage(const std::string& path) {
  StartRun(RunKind::kKeyImage, [this, path] {
    MarshalledDiagnostics diagnostics(toolkit_, this, run_);
    Picture loaded;
    // The extension picks the decoder, compared exactly; anything else is
    // recognised by content. A failed load leaves the key as it was; the
    // dialog's message is the same whatever the reason.
    const DecodeResult result = LoadKeyPicture(loaded, path, &diagnostics);
    if (!result.ok()) {
      run_.OnUi([&] {
        Welcome();
        Message(texts::kImageCannotBeLoaded);
      });
      return;
    }
    QImage preview = ToQImage(loaded);
    run_.OnUi([&] { AdoptKeyImage(loaded, preview, path); });
    // Only reads of the key image happen while the dialog may paint it.
    const KeyVerdict verdict = DeriveKeyVerdict(key_);
    std::string fingerprint;
#if VARNOKA_FINGERPRINT
    // It runs ResetKey, which every use of the key begins with anyway.
    if (verdict == KeyVerdict::kAccepted) fingerprint = FormatFingerprint(FingerprintKey(key_));
#endif
    run_.OnUi([&] {
      ApplyVerdict(verdict);
      ShowFingerprint(fingerprint);
      // After the load's own messages, so that the dialog's steps stay as
      // they are.
      if (result.incomplete) Message(texts::kIncompleteKeyImage);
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
  key_image_file_ = IdentityOfPath(path);
}

void CMainDlg::ApplyVerdict(KeyVerdict verdict) {
  switch (verdict) {
    case KeyVerdict::kPoorBalance:
      Welcome();
      Message(texts::kNotGoodRandomNumbers);
      SetKeyImageGood(false);
      return;
    case KeyVerdict::kPoorQuality:
      SetKeyImageGood(true);
      Welcome();
      Message(texts::kPoorQualityKey);
      SetKeyImageGood(false);
      return;
    case KeyVerdict::kAccepted:
      SetKeyImageGood(true);
      Welcome();
      return;
  }
}

void CMainDlg::SetKeyImageGood(bool good) {
  state_.KeyImageGood = good;
  DescribeKey();
  repaint(ToClient(kPreviewRect, size()));
}

void CMainDlg::OnLoadPlainFile() {
  if (run_.Busy()) return;
  if (auto chosen = AskForFile(texts::kSelectPlainFileStatus, FileDialogRow::kPlainFile)) {
    ChoosePlainFile(*chosen);
  }
}

bool CMainDlg::TakeChosenFile(const ChosenFile& chosen, std::string_view refusal, bool& chosen_flag,
                              std::string& path, int box) {
  if (const FileError error = OpenForReadingFails(chosen.path)) {
    Message(refusal, FailureDetail(FileAction::kOpen, chosen.path, error));
    chosen_flag = false;
    Welcome();
    return false;
  }
  path = chosen.path;
  ShowPath(box, path);
  chosen_flag = true;
  Welcome();
  return true;
}

void CMainDlg::ChoosePlainFile(const ChosenFile& chosen) {
  if (run_.Busy()) return;
  if (TakeChosenFile(chosen, texts::kPlainFileNotOpened, state_.PlainFileChosen, state_.PlainPath,
                     kPlainPathBox)) {
    state_.PlainExtension = chosen.extension;
  }
}

void CMainDlg::OnEncrypt() {
  if (run_.Busy()) return;
  // The key comes first: with nothing chosen, the key is what is asked for.
  if (!state_.KeyImageGood) {
    Message(texts::kSelectKeyImage);
    return;
  }
  if (!state_.PlainFileChosen) {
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
  if (auto chosen = AskForFile(texts::kSelectContainerStatus, FileDialogRow::kContainer)) {
    ChooseContainer(*chosen);
  }
}

void CMainDlg::ChooseContainer(const ChosenFile& chosen) {
  if (run_.Busy()) return;
  // Whether the container fits the key is found out only when decrypting.
  TakeChosenFile(chosen, texts::kContainerNotOpened, state_.ContainerChosen, state_.ContainerPath,
                 kContainerPathBox);
}

void CMainDlg::OnDecrypt() {
  if (run_.Busy()) return;
  if (!state_.KeyImageGood) {
    Message(texts::kSelectKeyImage);
    return;
  }
  if (!state_.ContainerChosen) {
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
  StartRun(kind == DestinationKind::kContainer ? RunKind::kEncryption : RunKind::kDecryption,
           [this, driver = std::move(driver)] {
             MarshalledServices services(services_, run_);
             const DriverOutcome outcome = driver(services);
             run_.OnUi([&] {
               // A destination dialog cancelled is no cancelled run.
               run_cancelled_ = outcome == DriverOutcome::kCancelled && run_.CancelRequested();
             });
           });
}

void CMainDlg::StartRun(RunKind kind, std::function<void()> work) {
  run_kind_ = kind;
  run_cancelled_ = false;
  run_note_timer_.stop();
  run_note_->hide();
  // The pressed button is disabled for the run, and Qt would hand its focus
  // to the next control, often a path box; the dialog keeps it instead
  // until Cancel can take it, and the button gets it back at the end.
  focus_before_run_ = focusWidget();
  setFocus();
  for (int id : kCommandButtons) controls_.at(id)->setEnabled(false);
  // A key image is analysed from the start; a driver first asks where its
  // output goes and says when its data loop begins.
  if (kind == RunKind::kKeyImage) BeginLongPart();
  run_.Start(std::move(work), [this] { RunEnded(); });
}

void CMainDlg::RunEnded() {
  WithdrawStaleQuestion();
  EndLongPart();
  for (int id : kCommandButtons) controls_.at(id)->setEnabled(true);
  if (focus_before_run_ && focus_before_run_->isVisible()) focus_before_run_->setFocus();
  if (close_pending_) {
    close_pending_ = false;
    QDialog::done(close_result_);
    return;
  }
  if (run_cancelled_) ShowRunNote(texts::kRunCancelled);
  OpenNextFile();
}

void CMainDlg::BeginLongPart() {
  long_part_ = true;
  permille_ = -1;
  progress_delay_.start();
}

void CMainDlg::EndLongPart() {
  long_part_ = false;
  progress_delay_.stop();
  // Hiding the focused Cancel would push the focus on to the next control.
  if (cancel_->hasFocus()) setFocus();
  progress_->hide();
  cancel_->hide();
}

void CMainDlg::ShowProgress() {
  if (permille_ < 0) {
    progress_->setRange(0, 0);  // busy, length unknown
  } else {
    progress_->setRange(0, 1000);
    progress_->setValue(permille_);
  }
  progress_->show();
  if (RunIsCancellable() && !cancel_->isVisible()) {
    cancel_->setEnabled(!run_.CancelRequested());
    cancel_->show();
    cancel_->setFocus();
  }
}

void CMainDlg::ShowRunNote(std::string_view text) {
  run_note_->setText(ToQString(text));
  run_note_->show();
  run_note_timer_.start();
}

void CMainDlg::OnCancelRun() {
  if (!run_.Busy() || !RunIsCancellable()) return;
  run_.RequestCancel();
  DisableCancel();
}

void CMainDlg::DisableCancel() {
  // A focused button that is disabled hands the focus on to the next
  // control; the dialog keeps it until the run ends.
  if (cancel_->hasFocus()) setFocus();
  cancel_->setEnabled(false);
}

void CMainDlg::OpenFiles(const QStringList& paths) {
  files_to_open_ += paths;
  OpenNextFile();
}

void CMainDlg::OpenNextFile() {
  // A key image is judged in a run of its own; the next file waits for it,
  // so the files are taken in the order given.
  while (!run_.Busy() && !files_to_open_.isEmpty()) {
    const QString file = QFileInfo(files_to_open_.takeFirst()).absoluteFilePath();
    TakeFile(KindOfOpenedFile(file), file);
  }
  // Test builds: the end-to-end script waits for this, not for pixels.
  if (!run_.Busy()) TellTestReady("VARNOKA_TEST_FILES_TAKEN_FD");
}

void CMainDlg::TakeFile(OpenedFileKind kind, const QString& file) {
  const std::string path = ToEnginePath(file);
  switch (kind) {
    case OpenedFileKind::kKeyImage:
      LoadKeyImage(path);
      return;
    case OpenedFileKind::kContainer:
      ChooseContainer({path, ExtensionOfName(path)});
      return;
    case OpenedFileKind::kPlainFile:
      ChoosePlainFile({path, ExtensionOfName(path)});
      return;
  }
}

void CMainDlg::OnHelp() {
  // The compiled help file (kHelpFileName) is opened when it sits in the
  // current directory and the desktop has a viewer for it; otherwise the
  // pages shipped with the program show in a window of their own, which
  // needs nothing from the desktop. Nothing is said when there is nothing to
  // show.
  const QString help_file = ToQString(texts::kHelpFileName);
  if (QFileInfo(help_file).isFile() && toolkit_.OpenWithDesktop(help_file)) return;
  const QString shipped = resources_.Find(QStringLiteral("help/index.html"));
  if (shipped.isEmpty()) return;
  if (help_window_ == nullptr) help_window_ = new HelpWindow(this);
  help_window_->ShowPage(shipped);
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

void CMainDlg::DialogServices::PhaseStarted(DriverPhase phase) {
  const bool encrypting = kind == DestinationKind::kContainer;
  if (phase == DriverPhase::kTransforming) {
    dialog_.SetStatus(encrypting ? texts::kEncrypting : texts::kDecrypting);
    transforming_ = true;
    dialog_.BeginLongPart();
    return;
  }
  dialog_.SetStatus(encrypting ? texts::kSelectEncryptDestination
                               : texts::kSelectDecryptDestination);
  dialog_.EndLongPart();
}

std::optional<std::string> CMainDlg::DialogServices::AskDestination(DestinationKind asked) {
  const FileDialogRow row = asked == DestinationKind::kContainer ? FileDialogRow::kSaveContainer
                                                                 : FileDialogRow::kSaveRestored;
  std::optional<ChosenFile> chosen = dialog_.toolkit_.RunFileDialog(&dialog_, FileDialogFor(row));
  if (!chosen) return std::nullopt;
  confirmed_by_dialog_ = asked == DestinationKind::kContainer ? chosen->path : std::string();
  return chosen->path;
}

void CMainDlg::DialogServices::Welcome() {
  dialog_.Welcome();
  dialog_.EndLongPart();
}

void CMainDlg::DialogServices::Finished(const DriverReport& report) {
  dialog_.WithdrawStaleQuestion();
  const bool encrypting = kind == DestinationKind::kContainer;
  const bool loop_began = std::exchange(transforming_, false);
  // Once the data loop has begun, the status line returns to the welcome
  // before anything is said; before it, after.
  if (loop_began) Welcome();
  // Under a failure's own words: which file, and why.
  const QString detail = FailureDetail(report);
  switch (report.outcome) {
    case DriverOutcome::kSucceeded:
      dialog_.Message(std::string(encrypting ? texts::kEncryptedFileSaved : texts::kFileExtracted) +
                      report.output);
      dialog_.ShowPath(encrypting ? kSavedPathBox : kRestoredPathBox, report.output);
      return;
    case DriverOutcome::kPoorKey:
      // No file was opened and the status line is left as it was.
      dialog_.Message(texts::kPoorQualityKey);
      dialog_.SetKeyImageGood(false);
      return;
    case DriverOutcome::kWrongKey:
    case DriverOutcome::kDamaged:
      dialog_.Message(texts::kCorruptedOrInvalidKey);
      return;
    case DriverOutcome::kCancelled:
    case DriverOutcome::kReplaceDeclined:
      break;
    case DriverOutcome::kSourceUnopenable:
      dialog_.Message(
          encrypting ? texts::kProblemWithFileToEncrypt : texts::kProblemWithFileToDecrypt, detail);
      // Nothing had changed the status line yet.
      if (encrypting) return;
      break;
    case DriverOutcome::kReadFailed:
      dialog_.Message(
          encrypting ? texts::kProblemWithFileToEncrypt : texts::kProblemWithFileToDecrypt, detail);
      break;
    case DriverOutcome::kTargetUnopenable:
      dialog_.Message(encrypting ? texts::kFileCouldNotBeOpened : texts::kProblemInExtracting,
                      detail);
      break;
    case DriverOutcome::kWriteFailed:
      dialog_.Message(encrypting ? texts::kEncryptedFileNotWritten : texts::kProblemInExtracting,
                      detail);
      break;
  }
  if (!loop_began) Welcome();
}

bool CMainDlg::DialogServices::MayReplace(const std::string& path) {
  // Save dialog E has asked already; the restored file's name, the chosen
  // path plus the stored extension, is seen here for the first time.
  if (!confirmed_by_dialog_.empty() && path == confirmed_by_dialog_) return true;
  return dialog_.toolkit_.ConfirmReplace(&dialog_, FromEnginePath(path));
}

void CMainDlg::DialogServices::Progress(uint64_t done, uint64_t total) {
  // Reports are posted, so one may arrive after the loop has ended.
  if (!dialog_.long_part_) return;
  dialog_.permille_ = total == 0 ? -1 : static_cast<int>(std::min(done, total) * 1000 / total);
  if (dialog_.progress_->isVisible()) dialog_.ShowProgress();
}

bool CMainDlg::DialogServices::CancelRequested() {
  return dialog_.run_.CancelRequested();
}

std::optional<FileIdentity> CMainDlg::DialogServices::ProtectedFile() {
  return dialog_.key_image_file_;
}

}  // namespace varnoka::ui

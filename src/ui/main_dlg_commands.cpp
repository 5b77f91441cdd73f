// SPDX-License-Identifier: Apache-2.0
// The five working commands of the main dialog, and what the runs they
// start change in it.
#include <QFileInfo>
#include <QLineEdit>
#include <utility>

#include "cipher/container_format.h"
#include "files/file_io.h"
#include "key/key_derivation.h"
#include "key/key_fingerprint.h"
#include "platform/test_hooks.h"
#include "ui/about_dlg.h"
#include "ui/failure_detail.h"
#include "ui/help_window.h"
#include "ui/logical_space.h"
#include "ui/main_dlg.h"
#include "ui/main_dlg_template.h"
#include "ui/marshalled_services.h"
#include "ui/picture_drawing.h"
#include "ui/run_controller.h"
#include "ui/shell_texts.h"

namespace varnoka::ui {
namespace {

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
  if (runs_->Busy()) return;
  if (auto chosen = AskForFile(texts::kSelectKeyImageStatus, FileDialogRow::kKeyImage)) {
    LoadKeyImage(chosen->path);
  }
}

void CMainDlg::LoadKeyImage(const std::string& path) {
  runs_->StartKeyImageRun([this, path, &run = runs_->Background()] {
    MarshalledDiagnostics diagnostics(toolkit_, this, run);
    Picture loaded;
    // The extension picks the decoder, compared exactly; anything else is
    // recognised by content. A failed load leaves the key as it was; the
    // dialog's message is the same whatever the reason.
    const DecodeResult result = LoadKeyPicture(loaded, path, &diagnostics);
    if (!result.ok()) {
      run.OnUi([&] {
        Welcome();
        Message(texts::kImageCannotBeLoaded);
      });
      return;
    }
    QImage preview = ToQImage(loaded);
    run.OnUi([&] { AdoptKeyImage(preview, path); });
    std::shared_ptr<const DerivedKey> key = DeriveKey(std::move(loaded));
    const KeyVerdict verdict = key->Verdict();
    std::string fingerprint;
    if (verdict == KeyVerdict::kAccepted) {
      if (const auto made = FingerprintKey(*key)) fingerprint = FormatFingerprint(*made);
    }
    run.OnUi([&] {
      // The new key and its verdict arrive together.
      key_ = std::move(key);
      ApplyVerdict(verdict);
      ShowFingerprint(fingerprint);
      // After the load's own messages, so that the dialog's steps stay as
      // they are.
      if (result.incomplete) Message(texts::kIncompleteKeyImage);
    });
  });
}

void CMainDlg::AdoptKeyImage(QImage& preview, const std::string& path) {
  preview_.swap(preview);
  // The earlier key's fingerprint goes with it, before any box about the new
  // picture opens: it would otherwise stand beside the new picture while the
  // picture is judged.
  fingerprint_.clear();
  // The new picture shows at once, before it is judged; later repaints show
  // it only if it becomes the key.
  preview_once_ = true;
  repaint(ToClient(kPreviewRect, size()));
  preview_once_ = false;
  ShowPath(kKeyPathBox, path);
  key_image_file_ = IdentityOfPath(path);
}

void CMainDlg::ApplyVerdict(KeyVerdict verdict) {
  // A picture that passes the balance test is the key before its tables are
  // judged, as the design orders the steps. So while the box that refuses a
  // poor-quality key is open, the dialog (which repaints under its boxes)
  // shows the picture as the key it nearly was; the flag drops once the box
  // is closed. A picture refused for its balance never becomes the key.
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
  if (runs_->Busy()) return;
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
  if (runs_->Busy()) return;
  if (TakeChosenFile(chosen, texts::kPlainFileNotOpened, state_.PlainFileChosen, state_.PlainPath,
                     kPlainPathBox)) {
    state_.PlainExtension = chosen.extension;
  }
}

void CMainDlg::OnEncrypt() {
  if (runs_->Busy()) return;
  // The key comes first: with nothing chosen, the key is what is asked for.
  if (!state_.KeyImageGood) {
    Message(texts::kSelectKeyImage);
    return;
  }
  if (!state_.PlainFileChosen) {
    Message(texts::kSelectFileToEncrypt);
    return;
  }
  runs_->StartDriverRun(DestinationKind::kContainer,
                        [key = key_, path = state_.PlainPath, extension = state_.PlainExtension](
                            DriverServices& s) { return EncryptFile(*key, s, path, extension); });
}

void CMainDlg::OnLoadContainer() {
  if (runs_->Busy()) return;
  if (auto chosen = AskForFile(texts::kSelectContainerStatus, FileDialogRow::kContainer)) {
    ChooseContainer(*chosen);
  }
}

void CMainDlg::ChooseContainer(const ChosenFile& chosen) {
  if (runs_->Busy()) return;
  // Whether the container fits the key is found out only when decrypting.
  TakeChosenFile(chosen, texts::kContainerNotOpened, state_.ContainerChosen, state_.ContainerPath,
                 kContainerPathBox);
}

void CMainDlg::OnDecrypt() {
  if (runs_->Busy()) return;
  if (!state_.KeyImageGood) {
    Message(texts::kSelectKeyImage);
    return;
  }
  if (!state_.ContainerChosen) {
    Message(texts::kSelectFileToDecrypt);
    return;
  }
  runs_->StartDriverRun(DestinationKind::kRestoredFile,
                        [key = key_, path = state_.ContainerPath](DriverServices& s) {
                          return DecryptFile(*key, s, path);
                        });
}

void CMainDlg::OnCancelRun() {
  runs_->Cancel();
}

void CMainDlg::OpenFiles(const QStringList& paths) {
  files_to_open_ += paths;
  OpenNextFile();
}

void CMainDlg::OpenNextFile() {
  // A key image is judged in a run of its own; the next file waits for it,
  // so the files are taken in the order given.
  while (!runs_->Busy() && !files_to_open_.isEmpty()) {
    const QString file = QFileInfo(files_to_open_.takeFirst()).absoluteFilePath();
    TakeFile(KindOfOpenedFile(file), file);
  }
  // Test builds: the end-to-end script waits for this, not for pixels.
  if (!runs_->Busy()) TellTestReady("VARNOKA_TEST_FILES_TAKEN_FD");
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
  // The compiled help file (kHelpFileName) goes by its bare name, as the
  // design of the dialog hands it to the viewer, so one in the folder the
  // program is started from is opened when the desktop has a viewer for it:
  // a site that keeps its own help there keeps getting it. Otherwise the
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

// --- What the runs change in the dialog -------------------------------------

void CMainDlg::ShowOutput(DestinationKind kind, const std::string& path) {
  ShowPath(kind == DestinationKind::kContainer ? kSavedPathBox : kRestoredPathBox, path);
}

void CMainDlg::DistrustKey() {
  SetKeyImageGood(false);
}

std::optional<FileIdentity> CMainDlg::KeyImageFile() const {
  return key_image_file_;
}

void CMainDlg::RunEnded() {
  OpenNextFile();
}

}  // namespace varnoka::ui

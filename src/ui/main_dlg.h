// SPDX-License-Identifier: Apache-2.0
// CMainDlg: the one window of the desktop program. Five commands turn a
// picture into the key, choose files and run the container drivers; the
// readiness flags below decide which command may run. The long work itself,
// its progress, Cancel and what its end shows, is the RunController's.
//
// The dialog keeps the names its design gives it (CMainDlg, CAboutDlg, the
// On... command handlers, KeyImageGood, PlainFileChosen, ContainerChosen,
// PlainPath, PlainExtension, ContainerPath, BannerImage), so that a reader
// holding the design beside the code finds each of them there; everything
// else follows the project's own naming.
#pragma once

#include <QDialog>
#include <QImage>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cipher/file_drivers.h"
#include "image/picture.h"
#include "key/key_image.h"
#include "key/key_state.h"
#include "ui/file_dialogs.h"
#include "ui/opened_file_kind.h"
#include "ui/run_controller.h"
#include "ui/shell_resources.h"
#include "ui/shell_toolkit.h"

class QAction;
class QLabel;
class QMimeData;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace varnoka::ui {

class HelpWindow;

// What ties the commands together between clicks.
struct ShellState {
  bool KeyImageGood = false;     // the picture in the key state is the key
  bool PlainFileChosen = false;  // PlainPath could be opened when it was chosen
  bool ContainerChosen = false;  // ContainerPath could be opened when it was chosen
  std::string PlainPath;
  std::string PlainExtension;  // as ExtensionOfName gives it; may be empty
  std::string ContainerPath;
};

class CMainDlg : public QDialog, private RunWindow {
  Q_OBJECT

 public:
  // `key` holds the key in use, which the dialog replaces when a picture is
  // loaded; it and the toolkit outlive the dialog.
  CMainDlg(std::shared_ptr<const DerivedKey>& key, ShellToolkit& toolkit,
           ShellResources resources = ShellResources::Installed(), QWidget* parent = nullptr);
  ~CMainDlg() override;

  const ShellState& State() const { return state_; }
  // A control of the template by its id (see main_dlg_template.h).
  QWidget* Control(int id) const;
  QString StatusText() const;
  bool IsRunning() const { return runs_->Busy(); }
  bool HasBanner() const { return !banner_.isNull(); }
  QProgressBar* ProgressBar() const { return runs_->ProgressBar(); }
  QPushButton* CancelButton() const { return runs_->CancelButton(); }
  // The progress row's note after a cancelled run.
  QLabel* RunNote() const { return runs_->RunNote(); }
  QAction* AboutAction() const { return about_action_; }
  QAction* CopyFingerprintAction() const { return copy_fingerprint_action_; }
  // How far the template is shrunk to fit the screen; 1 when it fits.
  double Scale() const { return scale_; }

  // Lays the template out as large as it is meant to be, or smaller by one
  // factor across and down when that does not fit into `available`.
  void FitToScreen(const QRect& available);
  // The window Help shows the shipped pages in, once it has been opened.
  HelpWindow* Help() const { return help_window_; }

  // The commands, one a button.
  void OnLoadKeyImage();
  void OnLoadPlainFile();
  void OnEncrypt();
  void OnLoadContainer();
  void OnDecrypt();
  void OnHelp();
  void OnExit();
  void OnAbout();
  // Asks a running encryption or decryption to stop; it leaves no file.
  // Escape does the same while one runs.
  void OnCancelRun();

  // The second halves of the load commands, also reached by dropping a file.
  void LoadKeyImage(const std::string& path);
  void ChoosePlainFile(const ChosenFile& chosen);
  void ChooseContainer(const ChosenFile& chosen);

  // Files handed to the program when it starts, each taken by its kind as
  // the matching load command would take it, one after the other.
  void OpenFiles(const QStringList& paths);

  void done(int result) override;
  void setVisible(bool visible) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The preview takes no mouse events of its own: its tooltip is shown here.
  bool event(QEvent* event) override;

 private:
  void CreateControls();
  // Draws as the default button the one Enter would press, if any.
  void MarkDefaultButton();
  void LoadBanner();

  void Welcome();
  void Message(std::string_view text, const QString& detail = {});
  void ShowPath(int box, const std::string& path);
  void OpenNextFile();

  // What the runs change in the dialog.
  void SetStatus(std::string_view text) override;
  void ShowOutput(DestinationKind kind, const std::string& path) override;
  void DistrustKey() override;
  std::optional<FileIdentity> KeyImageFile() const override;
  void RunEnded() override;
  void EndWindow(int result) override;

  // Also brings the screen in line with the flag at once: a picture that is
  // no longer the key must not stay painted.
  void SetKeyImageGood(bool good);

  // The first half of the load commands: the status line says what to
  // choose while the file dialog asks. Nothing when the user cancels.
  std::optional<ChosenFile> AskForFile(std::string_view status, FileDialogRow row);
  // The second half of Load File and Load Encrypted File: a file that cannot
  // be read is refused with `refusal` and clears `chosen_flag`; the path box
  // keeps showing the earlier choice.
  bool TakeChosenFile(const ChosenFile& chosen, std::string_view refusal, bool& chosen_flag,
                      std::string& path, int box);

  // Key image steps that must happen on the user-interface thread.
  void AdoptKeyImage(QImage& preview, const std::string& path);
  void ApplyVerdict(KeyVerdict verdict);
  // The key's fingerprint as the preview's tooltip and beside the key image's
  // path; empty when no picture is the key.
  void ShowFingerprint(const std::string& fingerprint);
  // "Key fingerprint: ..." while a picture is the key and has one; empty
  // otherwise.
  QString FingerprintText() const;
  // The preview's and the key path's tooltips and descriptions, from the
  // key flag, the fingerprint and the path.
  void DescribeKey();
  void CopyFingerprint();

  // What a file dropped at `pos` is taken as; nothing where it is refused.
  std::optional<OpenedFileKind> DropTargetAt(QPoint pos, const QMimeData* mime) const;
  // A file from outside, taken as the load command for its kind would.
  void TakeFile(OpenedFileKind kind, const QString& file);

  // Runs take a copy: a key loaded meanwhile never changes a run under way.
  std::shared_ptr<const DerivedKey>& key_;
  ShellToolkit& toolkit_;
  ShellResources resources_;
  ShellState state_;

  double scale_ = 1.0;
  bool screen_hooked_ = false;
  std::map<int, QWidget*> controls_;
  QLabel* status_ = nullptr;
  QLabel* preview_area_ = nullptr;  // what a screen reader is told of the preview
  HelpWindow* help_window_ = nullptr;
  QAction* about_action_ = nullptr;
  QAction* copy_fingerprint_action_ = nullptr;
  QString fingerprint_;  // of the last key image accepted

  Picture BannerImage;
  QImage banner_;        // BannerImage as the painter takes it
  QImage banner_sharp_;  // the shipped banner at twice the size, if there is one
  QImage preview_;       // the key image as the painter takes it
  // Set while the preview is drawn at once after a load, whatever the flags
  // say; later repaints draw it only while KeyImageGood is set.
  bool preview_once_ = false;

  // Made once the template's controls exist, so that its progress row comes
  // after them in the tab order.
  std::unique_ptr<RunController> runs_;
  QStringList files_to_open_;
  // The file the key image was loaded from; no output may replace it.
  std::optional<FileIdentity> key_image_file_;
};

}  // namespace varnoka::ui

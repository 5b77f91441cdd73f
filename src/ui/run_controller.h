// SPDX-License-Identifier: Apache-2.0
// The dialog's long work, one run at a time: analysing a key image, or a
// container driver encrypting or decrypting a file. A run is started with the
// command buttons refused, shows a progress bar and Cancel once it has lasted
// a moment, may be cancelled, answers the question asked when the program is
// ended under it, and ends with what the dialog shows for its outcome (the
// table of endings in run_controller.cpp).
#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/file_drivers.h"
#include "ui/background_run.h"
#include "ui/shell_toolkit.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace varnoka::ui {

// Where the status line's welcome comes when a driver's run ends before its
// data loop began. Once the loop has begun the welcome always comes first,
// before anything is said: the long part is over, whatever follows.
enum class StatusOrder {
  kUntouched,     // the status line stays as the run left it
  kWelcomeAfter,  // the message first, then the welcome
};

// What the dialog does after saying an ending's message.
enum class EndingEffect {
  kNone,
  kShowOutput,   // the output's name follows the message and shows in its result box
  kDistrustKey,  // the key is no longer the key: KeyImageGood drops
};

// What the dialog does when a driver's run ends with one outcome.
struct RunEnding {
  std::string_view message;  // empty: nothing is said
  bool names_failure;        // the failed file and the reason stand under the message
  StatusOrder status;
  EndingEffect effect;
};

// The ending of an encryption (kContainer) or a decryption (kRestoredFile).
RunEnding EndingOf(DestinationKind kind, DriverOutcome outcome);

// What a run changes in the window it belongs to, beyond the progress row
// the controller keeps.
class RunWindow {
 public:
  virtual void SetStatus(std::string_view text) = 0;
  // A run's output, shown in the result box of its direction.
  virtual void ShowOutput(DestinationKind kind, const std::string& path) = 0;
  // The rebuilt key proved poor: the picture is no longer the key.
  virtual void DistrustKey() = 0;
  // The file the key image was loaded from, which no output may replace.
  virtual std::optional<FileIdentity> KeyImageFile() const = 0;
  // A run has ended and the window stays; called last.
  virtual void RunEnded() = 0;
  // The window was to end while a run went on: the run has ended now.
  virtual void EndWindow(int result) = 0;

 protected:
  ~RunWindow() = default;
};

class RunController final : private DriverServices {
 public:
  // Adds the progress row (bar, Cancel, the note on how the last run ended)
  // to `window`, after its other controls in the tab order. `commands` are
  // refused while a run goes on. All of them outlive the controller.
  RunController(QDialog& window, RunWindow& shown, ShellToolkit& toolkit,
                std::vector<QWidget*> commands);
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  bool Busy() const { return run_.Busy(); }
  // For work that must show or ask something on the user-interface thread.
  BackgroundRun& Background() { return run_; }

  // A key image analysed off the user-interface thread; the run's progress
  // is its whole length.
  void StartKeyImageRun(std::function<void()> work);
  // A driver run; `driver` gets the services that reach the dialog from its
  // thread.
  void StartDriverRun(DestinationKind kind, std::function<DriverOutcome(DriverServices&)> driver);

  // Asks a running encryption or decryption to stop; it leaves no file.
  void Cancel();
  // Asks a running encryption or decryption to stop and waits until it has,
  // serving its calls meanwhile.
  void CancelAndWait();

  // Whether the window may end now. Mid-run a file half transformed is not
  // thrown away without asking; a run told to stop ends first, and the window
  // ends when it has (RunWindow::EndWindow).
  bool MayEndWindow(int result);

  // A message box from the window, always after the long part of a run has
  // ended, so no progress bar stands behind it.
  void Message(std::string_view text, const QString& detail = {});

  QProgressBar* ProgressBar() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* RunNote() const { return run_note_; }

 private:
  enum class RunKind { kKeyImage, kEncryption, kDecryption };

  // DriverServices, on the user-interface thread.
  void PhaseStarted(DriverPhase phase) override;
  std::optional<std::string> AskDestination(DestinationKind kind) override;
  bool MayReplace(const std::string& path) override;
  void Progress(uint64_t done, uint64_t total) override;
  bool CancelRequested() override;
  std::optional<FileIdentity> ProtectedFile() override;
  void Finished(const DriverReport& report) override;

  bool Cancellable() const { return kind_ != RunKind::kKeyImage; }
  DestinationKind Direction() const {
    return kind_ == RunKind::kEncryption ? DestinationKind::kContainer
                                         : DestinationKind::kRestoredFile;
  }
  void Start(RunKind kind, std::function<void()> work);
  // The status line at the welcome, and the long part over.
  void Welcome();
  void Ended();
  // The stop question asks about a run that is still going; once the run
  // has come to its end it is closed before anything else shows.
  void WithdrawStaleQuestion();
  // The part of a run worth a progress bar: analysing a key image, or the
  // data loop of a driver. Its bar (and Cancel) show only once it has lasted
  // a moment, and go as soon as it ends, before anything the run says next.
  void BeginLongPart();
  void EndLongPart();
  void ShowProgress();
  void ShowRunNote(std::string_view text);
  void DisableCancel();

  QDialog& window_;
  RunWindow& shown_;
  ShellToolkit& toolkit_;
  std::vector<QWidget*> commands_;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* run_note_ = nullptr;
  QTimer progress_delay_;
  QTimer run_note_timer_;

  BackgroundRun run_;
  RunKind kind_ = RunKind::kKeyImage;
  bool long_part_ = false;
  int permille_ = -1;          // of the long part; -1 while its length is unknown
  bool transforming_ = false;  // the driver's data loop has begun
  bool cancelled_ = false;     // the run ended because Cancel was asked for
  bool end_pending_ = false;   // the window ends once the run has
  int end_result_ = 0;
  bool asking_to_stop_ = false;  // the stop question is open
  QPointer<QWidget> focus_before_run_;
  // The path the container's save dialog last confirmed; it has asked
  // about replacing it.
  std::string confirmed_by_dialog_;
};

}  // namespace varnoka::ui

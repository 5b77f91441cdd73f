// SPDX-License-Identifier: Apache-2.0
#include "ui/run_controller.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/failure_detail.h"
#include "ui/file_dialogs.h"
#include "ui/marshalled_services.h"
#include "ui/shell_texts.h"

namespace varnoka::ui {
namespace {

// The run's progress shows only when it lasts long enough to be worth
// watching, so quick runs do not flash a bar.
constexpr int kProgressDelayMs = 300;
// Long enough to be read after looking back from whatever else was going on.
constexpr int kRunNoteMs = 5000;

// What one direction of a run says for an outcome.
struct Said {
  std::string_view message;
  StatusOrder status;
};

struct EndingRow {
  DriverOutcome outcome;
  Said encrypting;
  Said decrypting;
  bool names_failure;
  EndingEffect effect;
};

using enum StatusOrder;

// One row an outcome, in the order of DriverOutcome: what an encryption
// says and where its welcome goes, the same for a decryption, whether the
// failed file is named under the message, and what the dialog does after
// saying it. The status order
// matters only for a run that ends before its data loop: a poor key, a wrong
// key and a container that cannot be opened for encryption are said while
// the status line is still the welcome it had, so it is left alone; a run
// that asked for its destination says why it ended while the question's
// status still stands, and welcomes after.
constexpr EndingRow kEndings[] = {
    {DriverOutcome::kSucceeded,
     {texts::kEncryptedFileSaved, kUntouched},
     {texts::kFileExtracted, kUntouched},
     false,
     EndingEffect::kShowOutput},
    {DriverOutcome::kPoorKey,
     {texts::kPoorQualityKey, kUntouched},
     {texts::kPoorQualityKey, kUntouched},
     false,
     EndingEffect::kDistrustKey},
    {DriverOutcome::kCancelled,
     {{}, kWelcomeAfter},
     {{}, kWelcomeAfter},
     false,
     EndingEffect::kNone},
    {DriverOutcome::kReplaceDeclined,
     {{}, kWelcomeAfter},
     {{}, kWelcomeAfter},
     false,
     EndingEffect::kNone},
    {DriverOutcome::kSourceUnopenable,
     {texts::kProblemWithFileToEncrypt, kUntouched},
     {texts::kProblemWithFileToDecrypt, kWelcomeAfter},
     true,
     EndingEffect::kNone},
    {DriverOutcome::kTargetUnopenable,
     {texts::kFileCouldNotBeOpened, kWelcomeAfter},
     {texts::kProblemInExtracting, kWelcomeAfter},
     true,
     EndingEffect::kNone},
    {DriverOutcome::kWrongKey,
     {texts::kCorruptedOrInvalidKey, kUntouched},
     {texts::kCorruptedOrInvalidKey, kUntouched},
     false,
     EndingEffect::kNone},
    {DriverOutcome::kDamaged,
     {texts::kCorruptedOrInvalidKey, kUntouched},
     {texts::kCorruptedOrInvalidKey, kUntouched},
     false,
     EndingEffect::kNone},
    {DriverOutcome::kReadFailed,
     {texts::kProblemWithFileToEncrypt, kWelcomeAfter},
     {texts::kProblemWithFileToDecrypt, kWelcomeAfter},
     true,
     EndingEffect::kNone},
    {DriverOutcome::kWriteFailed,
     {texts::kEncryptedFileNotWritten, kWelcomeAfter},
     {texts::kProblemInExtracting, kWelcomeAfter},
     true,
     EndingEffect::kNone},
};

constexpr bool RowsFollowTheOutcomes() {
  for (size_t i = 0; i < std::size(kEndings); ++i) {
    if (static_cast<size_t>(kEndings[i].outcome) != i) return false;
  }
  return static_cast<size_t>(DriverOutcome::kWriteFailed) + 1 == std::size(kEndings);
}
static_assert(RowsFollowTheOutcomes(), "one ending a driver outcome, in the outcomes' order");

}  // namespace

RunEnding EndingOf(DestinationKind kind, DriverOutcome outcome) {
  const EndingRow& row = kEndings[static_cast<size_t>(outcome)];
  const Said& said = kind == DestinationKind::kContainer ? row.encrypting : row.decrypting;
  return {said.message, row.names_failure, said.status, row.effect};
}

RunController::RunController(QDialog& window, RunWindow& shown, ShellToolkit& toolkit,
                             std::vector<QWidget*> commands)
    : window_(window),
      shown_(shown),
      toolkit_(toolkit),
      commands_(std::move(commands)),
      run_(&window) {
  progress_ = new QProgressBar(&window);
  progress_->setObjectName(QStringLiteral("runProgress"));
  progress_->setTextVisible(false);
  progress_->setAccessibleName(ToQString(texts::kProgressName));
  progress_->setAccessibleDescription(ToQString(texts::kProgressDescription));
  progress_->hide();
  cancel_ = new QPushButton(ToQString(texts::kCancelRun), &window);
  cancel_->setObjectName(QStringLiteral("cancelRun"));
  cancel_->setAutoDefault(false);
  cancel_->setAccessibleDescription(ToQString(texts::kCancelRunDescription));
  cancel_->hide();
  QObject::connect(cancel_, &QPushButton::clicked, &window, [this] { Cancel(); });
  run_note_ = new QLabel(&window);
  run_note_->setObjectName(QStringLiteral("runNote"));
  run_note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  run_note_->setTextFormat(Qt::PlainText);
  run_note_->setAccessibleDescription(ToQString(texts::kRunNoteDescription));
  run_note_->hide();

  progress_delay_.setSingleShot(true);
  progress_delay_.setInterval(kProgressDelayMs);
  QObject::connect(&progress_delay_, &QTimer::timeout, &window, [this] {
    if (long_part_) ShowProgress();
  });
  run_note_timer_.setSingleShot(true);
  run_note_timer_.setInterval(kRunNoteMs);
  QObject::connect(&run_note_timer_, &QTimer::timeout, run_note_, &QWidget::hide);
}

void RunController::StartKeyImageRun(std::function<void()> work) {
  // A key image is analysed from the start; a driver first asks where its
  // output goes and says when its data loop begins.
  Start(RunKind::kKeyImage, std::move(work));
}

void RunController::StartDriverRun(DestinationKind kind,
                                   std::function<DriverOutcome(DriverServices&)> driver) {
  Start(kind == DestinationKind::kContainer ? RunKind::kEncryption : RunKind::kDecryption,
        [this, driver = std::move(driver)] {
          MarshalledServices services(*this, run_);
          const DriverOutcome outcome = driver(services);
          run_.OnUi([&] {
            // A destination dialog cancelled is no cancelled run.
            cancelled_ = outcome == DriverOutcome::kCancelled && run_.CancelRequested();
          });
        });
}

void RunController::Start(RunKind kind, std::function<void()> work) {
  kind_ = kind;
  cancelled_ = false;
  run_note_timer_.stop();
  run_note_->hide();
  // The pressed button is disabled for the run, and Qt would hand its focus
  // to the next control, often a path box; the window keeps it instead
  // until Cancel can take it, and the button gets it back at the end.
  focus_before_run_ = window_.focusWidget();
  window_.setFocus();
  for (QWidget* command : commands_) command->setEnabled(false);
  if (kind == RunKind::kKeyImage) BeginLongPart();
  run_.Start(std::move(work), [this] { Ended(); });
}

void RunController::Ended() {
  WithdrawStaleQuestion();
  EndLongPart();
  for (QWidget* command : commands_) command->setEnabled(true);
  if (focus_before_run_ && focus_before_run_->isVisible()) focus_before_run_->setFocus();
  if (end_pending_) {
    end_pending_ = false;
    shown_.EndWindow(end_result_);
    return;
  }
  if (cancelled_) ShowRunNote(texts::kRunCancelled);
  shown_.RunEnded();
}

void RunController::WithdrawStaleQuestion() {
  if (asking_to_stop_) toolkit_.WithdrawStopQuestion();
}

void RunController::Cancel() {
  if (!run_.Busy() || !Cancellable()) return;
  run_.RequestCancel();
  DisableCancel();
}

void RunController::CancelAndWait() {
  run_.RequestCancel();
  run_.WaitUntilIdle();
}

bool RunController::MayEndWindow(int result) {
  if (!run_.Busy()) return true;
  if (Cancellable() && !run_.CancelRequested()) {
    const std::string_view question = kind_ == RunKind::kEncryption
                                          ? texts::kStopEncryptionQuestion
                                          : texts::kStopDecryptionQuestion;
    asking_to_stop_ = true;
    const bool stop = toolkit_.ConfirmStopRun(&window_, ToQString(question));
    asking_to_stop_ = false;
    // A question withdrawn because the run ended reads as No: the window
    // stays, showing what the finished run gave.
    if (!stop) return false;
  }
  // The run may have ended while the question waited.
  if (!run_.Busy()) return true;
  end_pending_ = true;
  end_result_ = result;
  run_.RequestCancel();
  DisableCancel();
  return false;
}

void RunController::Message(std::string_view text, const QString& detail) {
  EndLongPart();
  toolkit_.ShowMessage(&window_, ToQString(text), detail);
}

void RunController::Welcome() {
  shown_.SetStatus(texts::kWelcome);
  EndLongPart();
}

void RunController::BeginLongPart() {
  long_part_ = true;
  permille_ = -1;
  progress_delay_.start();
}

void RunController::EndLongPart() {
  long_part_ = false;
  progress_delay_.stop();
  // Hiding the focused Cancel would push the focus on to the next control.
  if (cancel_->hasFocus()) window_.setFocus();
  progress_->hide();
  cancel_->hide();
}

void RunController::ShowProgress() {
  if (permille_ < 0) {
    progress_->setRange(0, 0);  // busy, length unknown
  } else {
    progress_->setRange(0, 1000);
    progress_->setValue(permille_);
  }
  progress_->show();
  if (Cancellable() && !cancel_->isVisible()) {
    cancel_->setEnabled(!run_.CancelRequested());
    cancel_->show();
    cancel_->setFocus();
  }
}

void RunController::ShowRunNote(std::string_view text) {
  run_note_->setText(ToQString(text));
  run_note_->show();
  run_note_timer_.start();
}

void RunController::DisableCancel() {
  // A focused button that is disabled hands the focus on to the next
  // control; the window keeps it until the run ends.
  if (cancel_->hasFocus()) window_.setFocus();
  cancel_->setEnabled(false);
}

// --- Services for the drivers, on the user-interface thread -----------------

void RunController::PhaseStarted(DriverPhase phase) {
  const bool encrypting = kind_ == RunKind::kEncryption;
  if (phase == DriverPhase::kTransforming) {
    shown_.SetStatus(encrypting ? texts::kEncrypting : texts::kDecrypting);
    transforming_ = true;
    BeginLongPart();
    return;
  }
  shown_.SetStatus(encrypting ? texts::kSelectEncryptDestination
                              : texts::kSelectDecryptDestination);
  EndLongPart();
}

std::optional<std::string> RunController::AskDestination(DestinationKind asked) {
  const FileDialogRow row = asked == DestinationKind::kContainer ? FileDialogRow::kSaveContainer
                                                                 : FileDialogRow::kSaveRestored;
  std::optional<ChosenFile> chosen = toolkit_.RunFileDialog(&window_, FileDialogFor(row));
  if (!chosen) return std::nullopt;
  confirmed_by_dialog_ = asked == DestinationKind::kContainer ? chosen->path : std::string();
  return chosen->path;
}

bool RunController::MayReplace(const std::string& path) {
  // Save dialog E has asked already; the restored file's name, the chosen
  // path plus the stored extension, is seen here for the first time.
  if (!confirmed_by_dialog_.empty() && path == confirmed_by_dialog_) return true;
  return toolkit_.ConfirmReplace(&window_, FromEnginePath(path));
}

void RunController::Progress(uint64_t done, uint64_t total) {
  // Reports are posted, so one may arrive after the loop has ended.
  if (!long_part_) return;
  permille_ = total == 0 ? -1 : static_cast<int>(std::min(done, total) * 1000 / total);
  if (progress_->isVisible()) ShowProgress();
}

bool RunController::CancelRequested() {
  return run_.CancelRequested();
}

std::optional<FileIdentity> RunController::ProtectedFile() {
  return shown_.KeyImageFile();
}

void RunController::Finished(const DriverReport& report) {
  WithdrawStaleQuestion();
  const DestinationKind direction = Direction();
  const RunEnding ending = EndingOf(direction, report.outcome);
  const bool loop_began = std::exchange(transforming_, false);
  if (loop_began) Welcome();
  switch (ending.effect) {
    case EndingEffect::kShowOutput:
      Message(std::string(ending.message) + report.output);
      shown_.ShowOutput(direction, report.output);
      break;
    case EndingEffect::kDistrustKey:
      Message(ending.message);
      shown_.DistrustKey();
      break;
    case EndingEffect::kNone:
      // Under a failure's own words: which file, and why.
      if (!ending.message.empty()) {
        Message(ending.message, ending.names_failure ? FailureDetail(report) : QString());
      }
      break;
  }
  if (!loop_began && ending.status == StatusOrder::kWelcomeAfter) Welcome();
}

}  // namespace varnoka::ui

// SPDX-License-Identifier: Apache-2.0
#include "ui/main_dlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <memory>

#include "image/image_format_code.h"
#include "ui/app_icon.h"
#include "ui/dialog_units.h"
#include "ui/logical_space.h"
#include "ui/main_dlg_template.h"
#include "ui/picture_drawing.h"
#include "ui/shell_texts.h"

namespace varnoka::ui {
namespace {

// The dialog only reads a dropped file where it lies, so a drop is always a
// copy: a move would tell the file manager to delete the original.
bool AcceptAsCopy(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

CMainDlg::CMainDlg(std::shared_ptr<const DerivedKey>& key, ShellToolkit& toolkit,
                   ShellResources resources, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      key_(key),
      toolkit_(toolkit),
      resources_(std::move(resources)) {
  setWindowTitle(ToQString(kMainDialogCaption));
  CreateControls();

  // The About entry that the title-bar menu carries elsewhere: on a Linux
  // desktop the window manager owns that menu, so the entry is the dialog's
  // context menu and a shortcut.
  about_action_ = new QAction(ToQString(texts::kAboutMenuEntry), this);
  about_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  about_action_->setShortcutContext(Qt::WindowShortcut);
  connect(about_action_, &QAction::triggered, this, &CMainDlg::OnAbout);
  addAction(about_action_);
  auto* help_action = new QAction(this);
  help_action->setShortcut(QKeySequence::HelpContents);
  connect(help_action, &QAction::triggered, this, &CMainDlg::OnHelp);
  addAction(help_action);
  copy_fingerprint_action_ = new QAction(ToQString(texts::kCopyFingerprint), this);
  connect(copy_fingerprint_action_, &QAction::triggered, this, &CMainDlg::CopyFingerprint);
  // The key image's path box, which a screen reader describes with the
  // fingerprint, copies it from its own menu as well.
  auto* key_path = static_cast<QLineEdit*>(controls_.at(kKeyPathBox));
  key_path->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(key_path, &QWidget::customContextMenuRequested, this, [this, key_path](QPoint at) {
    const std::unique_ptr<QMenu> menu(key_path->createStandardContextMenu());
    if (!FingerprintText().isEmpty()) {
      menu->addSeparator();
      menu->addAction(copy_fingerprint_action_);
    }
    menu->exec(key_path->mapToGlobal(at));
  });

  setWindowIcon(VarnokaIcon());
  for (int box : {kPlainPathBox, kSavedPathBox, kContainerPathBox, kRestoredPathBox, kKeyPathBox}) {
    controls_.at(box)->hide();
  }
  FitToScreen(screen() ? screen()->availableGeometry() : QRect());
  Welcome();
  LoadBanner();

  setAcceptDrops(true);
  controls_.at(kLoadPlainButton)->setFocus();
  // The toolkit keeps the last button that had the focus drawn as the
  // default one, though Enter elsewhere ends the dialog; the drawing is put
  // right after every move of the focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && now->window() == this) MarkDefaultButton();
  });
}

CMainDlg::~CMainDlg() {
  // A run still going is told to stop and allowed to finish while the dialog
  // is whole.
  runs_->CancelAndWait();
}

void CMainDlg::CreateControls() {
  // Created in template order, which is the tab order.
  for (const ControlTemplate& t : kMainDialogControls) {
    QWidget* widget = nullptr;
    switch (t.kind) {
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(ToQString(t.text), this);
        // There is no default button: Enter on a button presses that button.
        button->setAutoDefault(true);
        button->setDefault(false);
        widget = button;
        break;
      }
      case ControlKind::kPathBox: {
        auto* box = new QLineEdit(this);
        box->setReadOnly(true);
        widget = box;
        break;
      }
      case ControlKind::kCentredLabel:
      case ControlKind::kLeftLabel: {
        auto* label = new QLabel(ToQString(t.text), this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(t.kind == ControlKind::kCentredLabel ? Qt::AlignCenter
                                                                 : Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
    }
    widget->setObjectName(QStringLiteral("control%1").arg(t.id));
    if (!t.accessibleName.empty()) widget->setAccessibleName(ToQString(t.accessibleName));
    widget->setAccessibleDescription(ToQString(t.description));
    controls_[t.id] = widget;
  }
  status_ = static_cast<QLabel*>(controls_.at(kStatusLine));

  const std::pair<int, void (CMainDlg::*)()> commands[] = {
      {kLoadPlainButton, &CMainDlg::OnLoadPlainFile},
      {kEncryptButton, &CMainDlg::OnEncrypt},
      {kLoadContainerButton, &CMainDlg::OnLoadContainer},
      {kDecryptButton, &CMainDlg::OnDecrypt},
      {kLoadKeyButton, &CMainDlg::OnLoadKeyImage},
      {kHelpButton, &CMainDlg::OnHelp},
      {kExitButton, &CMainDlg::OnExit},
      {kAboutButton, &CMainDlg::OnAbout},
  };
  for (const auto& [id, handler] : commands) {
    connect(static_cast<QPushButton*>(controls_.at(id)), &QPushButton::clicked, this, handler);
  }

  std::vector<QWidget*> command_buttons;
  for (int id :
       {kLoadPlainButton, kEncryptButton, kLoadContainerButton, kDecryptButton, kLoadKeyButton}) {
    command_buttons.push_back(controls_.at(id));
  }
  RunWindow& shown = *this;
  runs_ = std::make_unique<RunController>(*this, shown, toolkit_, std::move(command_buttons));

  // The dialog paints the preview itself; this empty, see-through label
  // over it is what a screen reader finds there.
  preview_area_ = new QLabel(this);
  preview_area_->setObjectName(QStringLiteral("previewArea"));
  preview_area_->setAttribute(Qt::WA_TransparentForMouseEvents);
  preview_area_->setAccessibleName(ToQString(texts::kPreviewName));
  preview_area_->setAccessibleDescription(ToQString(texts::kPreviewEmpty));
}

void CMainDlg::FitToScreen(const QRect& available) {
  const qreal dpi = screen() ? screen()->logicalDotsPerInchY() : 96.0;
  // The template is measured in its own font at its own size; a screen too
  // small for that shrinks every position, size and font alike.
  const BaseUnits units =
      BaseUnitsOf(PointFont(ToQString(kMainDialogFontFace), kMainDialogFontTenths, dpi));
  const QSize natural = DialogRect(0, 0, kMainDialogWidth, kMainDialogHeight, units).size();
  scale_ = FitScale(natural, available.size());
  const auto rect = [&](int x, int y, int cx, int cy) {
    return DialogRect(x, y, cx, cy, units, scale_);
  };
  const qreal font_dpi = dpi * scale_;
  setFont(PointFont(ToQString(kMainDialogFontFace), kMainDialogFontTenths, font_dpi));
  setFixedSize(rect(0, 0, kMainDialogWidth, kMainDialogHeight).size());
  for (const ControlTemplate& t : kMainDialogControls) {
    controls_.at(t.id)->setGeometry(rect(t.x, t.y, t.cx, t.cy));
  }
  const QString face = ToQString(kLabelFontFace);
  controls_.at(kEncryptLabel)->setFont(PointFont(face, kLabelFontTenths, font_dpi));
  controls_.at(kDecryptLabel)->setFont(PointFont(face, kLabelFontTenths, font_dpi));
  status_->setFont(PointFont(face, kStatusFontTenths, font_dpi));
  const auto row_rect = [&](const int(&r)[4]) { return rect(r[0], r[1], r[2], r[3]); };
  ProgressBar()->setGeometry(row_rect(kProgressBarRect));
  CancelButton()->setGeometry(row_rect(kCancelRunRect));
  RunNote()->setGeometry(row_rect(kRunNoteRect));
  preview_area_->setGeometry(ToClient(kPreviewRect, size()));
}

void CMainDlg::MarkDefaultButton() {
  // Enter presses a focused button (autoDefault) and nothing else does: with
  // the focus on a path box or on the dialog itself Enter ends the dialog, or
  // does nothing during a run.
  const QWidget* focused = focusWidget();
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setDefault(button == focused && button->autoDefault());
  }
}

void CMainDlg::setVisible(bool visible) {
  QDialog::setVisible(visible);
  // A dialog shown without a default button gets one from the toolkit: the
  // next button in the tab order, which Enter would not press.
  if (visible) MarkDefaultButton();
}

void CMainDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Moved to another screen, the dialog fits that one.
  if (!screen_hooked_ && windowHandle() != nullptr) {
    screen_hooked_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* now) {
      if (now != nullptr) FitToScreen(now->availableGeometry());
    });
  }
}

void CMainDlg::LoadBanner() {
  // The banner goes by its bare name, so a Varnoka.jpg in the folder the
  // program is started from is the one shown: the design of the dialog loads
  // it that way, and a site that puts its own banner there keeps getting it.
  // Started anywhere else, the program shows the copy installed with it. A
  // missing or undecodable banner is not reported; the area stays empty.
  const QString name = ToQString(texts::kBannerFileName);
  if (!LoadShownJpeg(BannerImage, ToEnginePath(name)) || !BannerImage.IsValid()) {
    const QString shipped = resources_.Find(name);
    if (!shipped.isEmpty()) LoadShownJpeg(BannerImage, ToEnginePath(shipped));
    // The shipped banner also comes drawn at twice its size, for screens
    // with more than one pixel to a point.
    const QString sharp = resources_.Find(ToQString(texts::kSharpBannerFileName));
    Picture twice;
    if (!sharp.isEmpty() && LoadShownJpeg(twice, ToEnginePath(sharp))) {
      banner_sharp_ = ToQImage(twice);
    }
  }
  if (BannerImage.IsValid()) banner_ = ToQImage(BannerImage);
}

QWidget* CMainDlg::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

QString CMainDlg::StatusText() const {
  return status_->text();
}

void CMainDlg::Welcome() {
  SetStatus(texts::kWelcome);
}

void CMainDlg::SetStatus(std::string_view text) {
  status_->setText(ToQString(text));
}

void CMainDlg::Message(std::string_view text, const QString& detail) {
  runs_->Message(text, detail);
}

void CMainDlg::ShowPath(int box, const std::string& path) {
  auto* edit = static_cast<QLineEdit*>(controls_.at(box));
  edit->show();
  edit->setText(FromEnginePath(path));
  // A box too narrow for the path shows its end: the file's name.
  edit->setCursorPosition(static_cast<int>(edit->text().size()));
  if (box == kKeyPathBox) {
    DescribeKey();
    return;
  }
  edit->setToolTip(edit->text());
  edit->setAccessibleDescription(edit->text());
}

void CMainDlg::ShowFingerprint(const std::string& fingerprint) {
  fingerprint_ = ToQString(fingerprint);
  DescribeKey();
}

QString CMainDlg::FingerprintText() const {
  if (!state_.KeyImageGood || fingerprint_.isEmpty()) return {};
  return ToQString(texts::kKeyFingerprint) + fingerprint_;
}

void CMainDlg::DescribeKey() {
  const QString fingerprint = FingerprintText();
  preview_area_->setToolTip(fingerprint);
  QString preview = ToQString(state_.KeyImageGood ? texts::kPreviewShowsKey : texts::kPreviewEmpty);
  if (!fingerprint.isEmpty()) preview += QStringLiteral(". ") + fingerprint;
  preview_area_->setAccessibleDescription(preview);
  // The key image's path carries the fingerprint for the mouse and for a
  // screen reader alike.
  auto* key_path = static_cast<QLineEdit*>(controls_.at(kKeyPathBox));
  if (key_path->text().isEmpty()) return;
  const QString whole =
      fingerprint.isEmpty() ? key_path->text() : key_path->text() + '\n' + fingerprint;
  key_path->setToolTip(whole);
  key_path->setAccessibleDescription(whole);
}

void CMainDlg::CopyFingerprint() {
  // The fingerprint alone, as varnoka-cli key prints it, for comparing.
  if (!FingerprintText().isEmpty()) QGuiApplication::clipboard()->setText(fingerprint_);
}

bool CMainDlg::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (preview_area_->geometry().contains(help->pos()) && !preview_area_->toolTip().isEmpty()) {
      QToolTip::showText(help->globalPos(), preview_area_->toolTip(), this);
      return true;
    }
  }
  return QDialog::event(event);
}

void CMainDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  MapLogicalSpace(painter, size());
  // The banner first, then the preview over it.
  if (!banner_.isNull()) {
    // Where the banner takes more device pixels than it has, the larger one
    // is scaled down to them smoothly rather than the small one blown up.
    const qreal device_width = painter.deviceTransform().mapRect(QRectF(kBannerRect)).width();
    if (!banner_sharp_.isNull() && device_width > banner_.width()) {
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(kBannerRect), banner_sharp_);
      painter.restore();
    } else {
      DrawStretched(banner_, &painter, kBannerRect.x(), kBannerRect.y(), kBannerRect.width(),
                    kBannerRect.height());
    }
  }
  if (state_.KeyImageGood || preview_once_) {
    DrawStretched(preview_, &painter, kPreviewRect.x(), kPreviewRect.y(), kPreviewRect.width(),
                  kPreviewRect.height());
  }
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
  if (runs_->Busy()) {
    // The keys that end an idle dialog must not throw a run away: Escape
    // cancels the run as Cancel does, and Enter, pressed as often as not to
    // finish typing a name somewhere, does nothing.
    if (event->matches(QKeySequence::Cancel)) {
      OnCancelRun();
      return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
    return;
  }
  // Enter that no push button took is the dialog's OK, which ends it as
  // Escape does.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void CMainDlg::done(int result) {
  // Ending the dialog mid-run first stops the run; the dialog closes when it
  // has ended and left nothing behind.
  if (runs_->MayEndWindow(result)) QDialog::done(result);
}

void CMainDlg::EndWindow(int result) {
  QDialog::done(result);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(about_action_);
  // The fingerprint is also the preview's tooltip, which no key reaches: the
  // menu, opened with the Menu key as well as the mouse, copies it.
  if (!FingerprintText().isEmpty()) {
    menu.addSeparator();
    menu.addAction(copy_fingerprint_action_);
  }
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard) {
    // Beside the preview it is about rather than wherever the mouse is.
    at = mapToGlobal(preview_area_->geometry().center());
  }
  menu.exec(at);
}

std::optional<OpenedFileKind> CMainDlg::DropTargetAt(QPoint pos, const QMimeData* mime) const {
  if (runs_->Busy() || mime == nullptr) return std::nullopt;
  const QList<QUrl> urls = mime->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return std::nullopt;
  const QFileInfo file(urls.first().toLocalFile());
  if (!file.isFile()) return std::nullopt;
  // The middle column is the key image's, with the preview in it; the sides
  // are the two directions.
  const QRect preview = ToClient(kPreviewRect, size());
  if (pos.x() < preview.left()) return OpenedFileKind::kPlainFile;
  if (pos.x() > preview.right()) {
    if (KindOfOpenedFile(file.fileName()) != OpenedFileKind::kContainer) return std::nullopt;
    return OpenedFileKind::kContainer;
  }
  return OpenedFileKind::kKeyImage;
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Accepted anywhere over the window for now; dragMoveEvent decides where.
  if (runs_->Busy() || !event->mimeData()->hasUrls()) return;
  AcceptAsCopy(event);
}

void CMainDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (!DropTargetAt(event->position().toPoint(), event->mimeData())) {
    event->ignore();
    return;
  }
  AcceptAsCopy(event);
}

void CMainDlg::dropEvent(QDropEvent* event) {
  const std::optional<OpenedFileKind> target =
      DropTargetAt(event->position().toPoint(), event->mimeData());
  if (!target) {
    event->ignore();
    return;
  }
  if (!AcceptAsCopy(event)) return;
  TakeFile(*target, QFileInfo(event->mimeData()->urls().first().toLocalFile()).absoluteFilePath());
}

}  // namespace varnoka::ui

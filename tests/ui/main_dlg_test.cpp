// SPDX-License-Identifier: Apache-2.0
// The main dialog's start, its secondary commands, the ways it ends and
// dropped files.
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <map>
#include <set>

#include "main_dlg_fixture.h"
#include "ui/dialog_units.h"
#include "ui/help_window.h"
#include "ui/picture_drawing.h"

namespace varnoka::ui::testing {
namespace {

using ::testing::ElementsAre;
using varnoka::testing::PatternBytes;
using varnoka::testing::WriteFileBytes;

TEST_F(MainDlgTest, StartsWithNothingChosen) {
  EXPECT_EQ(dialog_->windowTitle().toStdString(), "Varnoka");
  EXPECT_EQ(Status(), kWelcomeText);
  for (int box : {kPlainPathBox, kSavedPathBox, kContainerPathBox, kRestoredPathBox, kKeyPathBox}) {
    EXPECT_FALSE(BoxVisible(box)) << box;
    EXPECT_TRUE(static_cast<QLineEdit*>(dialog_->Control(box))->isReadOnly()) << box;
  }
  EXPECT_EQ(dialog_->State().KeyImageGood, 0);
  EXPECT_EQ(dialog_->State().PlainFileChosen, 0);
  EXPECT_EQ(dialog_->State().ContainerChosen, 0);
  EXPECT_FALSE(dialog_->HasBanner());
  EXPECT_TRUE(toolkit_.events.empty());
  EXPECT_EQ(PointsShowingBackground(Render(), PreviewArea(), Background()), 25);
  EXPECT_EQ(QApplication::focusWidget(), dialog_->Control(kLoadPlainButton));
}

TEST_F(MainDlgTest, ControlsFollowTheTemplate) {
  const BaseUnits units = BaseUnitsOf(dialog_->font());
  EXPECT_EQ(dialog_->size(), DialogRect(0, 0, 518, 309, units).size());
  EXPECT_EQ(dialog_->minimumSize(), dialog_->maximumSize());
  std::vector<int> tab_stops;
  for (const ControlTemplate& t : kMainDialogControls) {
    SCOPED_TRACE(t.id);
    QWidget* control = dialog_->Control(t.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), DialogRect(t.x, t.y, t.cx, t.cy, units));
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      EXPECT_EQ(button->text().toStdString(), t.text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      if (t.id != kStatusLine) {
        EXPECT_EQ(label->text().toStdString(), t.text);
      }
      EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    }
    if (t.kind == ControlKind::kPushButton || t.kind == ControlKind::kPathBox) {
      EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
      tab_stops.push_back(t.id);
    }
  }
  // The focus chain visits the tab stops in template order.
  std::vector<int> chain;
  QWidget* w = dialog_->Control(kLoadPlainButton);
  do {
    for (const ControlTemplate& t : kMainDialogControls) {
      if (dialog_->Control(t.id) == w && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(t.id);
    }
    w = w->nextInFocusChain();
  } while (w != dialog_->Control(kLoadPlainButton));
  EXPECT_EQ(chain, tab_stops);
}

// What a screen reader finds: every control, the painted preview and the
// run's progress row have a name and a description, and the names are the
// words shown without the blanks that only place them.
TEST_F(MainDlgTest, EveryControlTellsAScreenReaderWhatItIs) {
  std::vector<std::pair<std::string, QWidget*>> parts;
  for (const ControlTemplate& t : kMainDialogControls) {
    parts.emplace_back(std::to_string(t.id), dialog_->Control(t.id));
  }
  parts.emplace_back("preview", dialog_->findChild<QWidget*>(QStringLiteral("previewArea")));
  parts.emplace_back("progress", dialog_->ProgressBar());
  parts.emplace_back("cancel", dialog_->CancelButton());
  std::set<std::string> names;
  for (const auto& [what, widget] : parts) {
    SCOPED_TRACE(what);
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    const std::string name = accessible->text(QAccessible::Name).toStdString();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name, QString::fromStdString(name).simplified().toStdString());
    EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
  }
  const auto name_of = [](QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(name_of(dialog_->Control(kHelpButton)), "Help");
  // The status line is read as what it says.
  EXPECT_EQ(name_of(dialog_->Control(kStatusLine)), kWelcomeText);
  // The preview says whether a key is shown.
  QWidget* preview = dialog_->findChild<QWidget*>(QStringLiteral("previewArea"));
  EXPECT_EQ(preview->geometry(), PreviewArea());
  EXPECT_EQ(preview->accessibleDescription().toStdString(), "No key image is in use");
  AcceptKey();
  // (followed by the key's fingerprint, where the build has one)
  EXPECT_EQ(preview->accessibleDescription().toStdString().substr(0, 26),
            "Shows the key image in use");
  LoadKey("poor_quality.bmp");
  EXPECT_EQ(preview->accessibleDescription().toStdString(), "No key image is in use");
}

// A screen too small for the dialog, such as 1280 x 1024 at scale 2, gets
// the whole dialog shrunk by one factor; a large one gets it at full size.
TEST_F(MainDlgTest, FitsTheScreenKeepingItsProportions) {
  const QSize natural = dialog_->size();
  std::map<QWidget*, QRect> geometry;
  std::map<QWidget*, int> font_pixels;
  for (QWidget* w : dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    geometry[w] = w->geometry();
    font_pixels[w] = w->font().pixelSize();
  }
  dialog_->FitToScreen(QRect(0, 0, 640, 488));
  const double scale = dialog_->Scale();
  EXPECT_LT(scale, 1.0);
  EXPECT_LE(dialog_->width() + 8, 640);
  EXPECT_LE(dialog_->height() + 36, 488);
  EXPECT_NEAR(dialog_->width(), natural.width() * scale, 1.0);
  EXPECT_NEAR(dialog_->height(), natural.height() * scale, 1.0);
  for (const auto& [w, before] : geometry) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_NEAR(w->x(), before.x() * scale, 1.0);
    EXPECT_NEAR(w->y(), before.y() * scale, 1.0);
    EXPECT_NEAR(w->width(), before.width() * scale, 1.0);
    EXPECT_NEAR(w->height(), before.height() * scale, 1.0);
    EXPECT_LE(w->geometry().right(), dialog_->width());
    EXPECT_NEAR(w->font().pixelSize(), font_pixels[w] * scale, 1.0);
  }
  dialog_->FitToScreen(QRect(0, 0, 1280, 1024));
  EXPECT_EQ(dialog_->Scale(), 1.0);
  EXPECT_EQ(dialog_->size(), natural);
  for (const auto& [w, before] : geometry) EXPECT_EQ(w->geometry(), before);
}

TEST_F(MainDlgTest, LabelsUseTheirOwnSerifFonts) {
  struct Case {
    int id;
    int pixels;  // 19 and 19.5 points on a 96 dpi screen
  };
  for (Case c : {Case{kEncryptLabel, 25}, Case{kDecryptLabel, 25}, Case{kStatusLine, 26}}) {
    SCOPED_TRACE(c.id);
    const QFont font = dialog_->Control(c.id)->font();
    EXPECT_EQ(font.family().toStdString(), "Times Roman");
    EXPECT_EQ(font.pixelSize(), c.pixels);
    // Matched to a face with the metrics of the one asked for, not to the
    // desktop's default sans face.
    EXPECT_EQ(QFontInfo(font).family().toStdString(), "Liberation Serif");
  }
}

TEST_F(MainDlgTest, AboutComesFromTheButtonTheMenuEntryAndItsShortcut) {
  std::vector<std::string> lines;
  toolkit_.on_modal = [&](QDialog& about) {
    for (QLabel* label : about.findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) lines.push_back(label->text().toStdString());
    }
  };
  ASSERT_TRUE(Press(*dialog_, kAboutButton));
  EXPECT_THAT(toolkit_.events, ElementsAre("modal: About Varnoka"));
  EXPECT_THAT(lines, ::testing::IsSupersetOf({
                         std::string("                    Varnoka Version 2.1"),
                         std::string("Varnoka -Image Based Encryption System"),
                         std::string("1)  Use Image as your UNIQUE PASSWORD"),
                         std::string("2)  Works in 11 known Image formats including  jpg , png , "
                                     "tiff            , gif etc ."),
                         std::string("3)  Use any Normal Image as your Unique key"),
                         std::string("A Mega Bit Symmetric Key Encryption System"),
                         std::string("Fact --- Just to write down the number of combinations to "
                                     "try to                   break the system you require a 3 "
                                     "MB long file ,                                for a normal "
                                     "800*600 Resolution Key Image"),
                     }));

  QAction* entry = dialog_->AboutAction();
  EXPECT_EQ(entry->text().toStdString(), "&About Varnoka...");
  EXPECT_TRUE(dialog_->actions().contains(entry));
  toolkit_.events.clear();
  entry->trigger();
  EXPECT_THAT(toolkit_.events, ElementsAre("modal: About Varnoka"));

  toolkit_.events.clear();
  dialog_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  QTest::keyClick(dialog_.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_THAT(toolkit_.events, ElementsAre("modal: About Varnoka"));
}

TEST_F(MainDlgTest, HelpOpensTheHelpFileOrShowsTheShippedPagesAndSaysNothingOtherwise) {
  varnoka::testing::TempDir shipped;
  std::filesystem::create_directory(shipped.path() / "help");
  WriteFileBytes(shipped.File("help/index.html"),
                 {'<', 'p', '>', 'S', 'h', 'i', 'p', 'p', 'e', 'd'});
  const QString shipped_dir = QString::fromStdString(shipped.path().string());

  struct Case {
    const char* name;
    bool chm_here;
    bool viewer;  // whether the desktop opens what it is handed
    bool pages_shipped;
    std::vector<std::string> events;
    bool help_window;
  };
  const Case cases[] = {
      {"help file and a viewer", true, true, true, {"open: Varnoka_Help_2_1_Demo.chm"}, false},
      {"help file, no viewer", true, false, true, {"open: Varnoka_Help_2_1_Demo.chm"}, true},
      // The shipped pages need nothing from the desktop.
      {"shipped pages", false, false, true, {}, true},
      {"neither", false, true, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.File("Varnoka_Help_2_1_Demo.chm"));
    if (c.chm_here) WriteFileBytes(dir_.File("Varnoka_Help_2_1_Demo.chm"), {1});
    MakeDialog(ShellResources{c.pages_shipped ? QStringList{shipped_dir} : QStringList{}});
    dialog_->hide();
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->show();
    toolkit_.desktop_opens = c.viewer;
    toolkit_.events.clear();
    ASSERT_TRUE(Press(*dialog_, kHelpButton));
    EXPECT_EQ(toolkit_.events, c.events);
    ASSERT_EQ(dialog_->Help() != nullptr, c.help_window);
    if (!c.help_window) continue;
    EXPECT_TRUE(dialog_->Help()->isVisible());
    EXPECT_EQ(dialog_->Help()->Browser()->toPlainText().toStdString(), "Shipped");
    // The main dialog runs modally, and the help window is not held back by
    // it: keys from the window system reach it, and Escape closes it.
    HelpWindow* help = dialog_->Help();
    QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    // Help again brings the same window back.
    ASSERT_TRUE(Press(*dialog_, kHelpButton));
    EXPECT_EQ(dialog_->Help(), help);
    EXPECT_TRUE(help->isVisible());
  }
}

TEST_F(MainDlgTest, ExitEscapeCloseAndEnterOnAPathBoxEndTheDialog) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(10, 1));
  const std::vector<std::pair<const char*, std::function<void(CMainDlg&)>>> ways = {
      {"Exit", [](CMainDlg& d) { static_cast<QPushButton*>(d.Control(kExitButton))->click(); }},
      {"Escape", [](CMainDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close box", [](CMainDlg& d) { d.close(); }},
      {"Enter on a path box",
       [](CMainDlg& d) { QTest::keyClick(d.Control(kPlainPathBox), Qt::Key_Return); }},
  };
  for (const auto& [name, end] : ways) {
    SCOPED_TRACE(name);
    MakeDialog();
    toolkit_.events.clear();
    ChoosePlain(dir_.File("plain.txt"));
    dialog_->Control(kPlainPathBox)->setFocus();
    end(*dialog_);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(toolkit_.events.size(), 1u);  // only the file dialog; nothing asked at the end
  }
}

// A button is drawn as the default one only while Enter would press it: when
// it has the focus. On a path box Enter ends the dialog, so none is.
TEST_F(MainDlgTest, OnlyTheButtonEnterWouldPressIsDrawnAsTheDefault) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(10, 1));
  WriteFileBytes(dir_.File("sealed.ncr"), PatternBytes(20, 2));
  AcceptKey();
  ChoosePlain(dir_.File("plain.txt"));
  ChooseContainer(dir_.File("sealed.ncr"));
  dialog_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  const auto drawn_default = [&] {
    std::vector<QWidget*> shown;
    for (QPushButton* b : dialog_->findChildren<QPushButton*>()) {
      if (b->isDefault()) shown.push_back(b);
    }
    return shown;
  };
  // Every tab stop in turn, each path box between two buttons.
  const int order[] = {kLoadPlainButton,     kPlainPathBox, kEncryptButton, kContainerPathBox,
                       kLoadContainerButton, kKeyPathBox,   kAboutButton,   kDecryptButton,
                       kPlainPathBox,        kExitButton};
  for (int id : order) {
    SCOPED_TRACE(id);
    QWidget* control = dialog_->Control(id);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control);
    const bool button = qobject_cast<QPushButton*>(control) != nullptr;
    EXPECT_EQ(drawn_default(), button ? std::vector<QWidget*>{control} : std::vector<QWidget*>{});
  }
  // The same with the keyboard, from a button on to the next path box.
  dialog_->Control(kLoadPlainButton)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), dialog_->Control(kEncryptButton));
  for (int i = 0; i < 10 && qobject_cast<QLineEdit*>(QApplication::focusWidget()) == nullptr; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
  EXPECT_TRUE(drawn_default().empty());
  // Shown afresh, the dialog draws the focused first button as the default.
  MakeDialog();
  EXPECT_EQ(drawn_default(), std::vector<QWidget*>{dialog_->Control(kLoadPlainButton)});
}

// A path longer than its box shows its end, the file's name; the whole path
// is the tooltip and what a screen reader is told.
TEST_F(MainDlgTest, PathBoxesShowTheEndOfALongPath) {
  const std::filesystem::path deep =
      dir_.path() / std::string(60, 'a') / std::string(60, 'b') / std::string(60, 'c');
  std::filesystem::create_directories(deep);
  const std::string plain = (deep / "quarterly-figures.pdf").string();
  const std::string sealed = (deep / "sealed-figures.ncr").string();
  WriteFileBytes(plain, PatternBytes(10, 1));
  AcceptKey();
  ChoosePlain(plain);
  toolkit_.file_answers.push_back(sealed);
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(sealed);
  toolkit_.file_answers.push_back((deep / "restored").string());
  ASSERT_TRUE(Press(*dialog_, kDecryptButton));
  const std::string restored = (deep / "restored.pdf").string();
  struct Case {
    int box;
    std::string path;
  };
  const Case cases[] = {{kPlainPathBox, plain},
                        {kSavedPathBox, sealed},
                        {kContainerPathBox, sealed},
                        {kRestoredPathBox, restored}};
  const auto check = [&] {
    // A line box works out how far it scrolls as it paints.
    Render();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      auto* box = static_cast<QLineEdit*>(dialog_->Control(c.box));
      ASSERT_EQ(box->text().toStdString(), c.path);
      ASSERT_GT(box->fontMetrics().horizontalAdvance(box->text()), box->width());
      // The cursor stands after the last character, and the box scrolls to
      // keep it in sight.
      EXPECT_EQ(box->cursorPosition(), box->text().size());
      EXPECT_TRUE(
          box->rect().contains(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()));
      EXPECT_EQ(box->toolTip().toStdString(), c.path);
      EXPECT_EQ(box->accessibleDescription().toStdString(), c.path);
    }
  };
  check();
  // Shrunk to a small screen, the boxes still show the names.
  dialog_->FitToScreen(QRect(0, 0, 640, 488));
  check();
}

TEST_F(MainDlgTest, EnterOnAButtonPressesThatButton) {
  dialog_->Control(kAboutButton)->setFocus();
  QTest::keyClick(dialog_->Control(kAboutButton), Qt::Key_Return);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_THAT(toolkit_.events, ElementsAre("modal: About Varnoka"));
}

TEST_F(MainDlgTest, TheBannerComesFromTheCurrentDirectoryOrTheShippedCopy) {
  const std::string banner = std::string(VARNOKA_UI_SOURCE_DIR) + "/Varnoka.jpg";
  Picture probe;
  // As the dialog reads it: through Qt in a build without the JPEG decoder.
  ASSERT_TRUE(LoadShownJpeg(probe, banner));
  varnoka::testing::TempDir shipped;
  std::filesystem::copy_file(banner, shipped.File("Varnoka.jpg"));
  const QStringList shipped_dir{QString::fromStdString(shipped.path().string())};

  MakeDialog(ShellResources{shipped_dir});
  EXPECT_TRUE(dialog_->HasBanner());
  MakeDialog(ShellResources{});
  EXPECT_FALSE(dialog_->HasBanner());
  std::filesystem::copy_file(banner, dir_.File("Varnoka.jpg"));
  MakeDialog(ShellResources{});
  EXPECT_TRUE(dialog_->HasBanner());
  // An undecodable banner is left out without a word.
  WriteFileBytes(dir_.File("Varnoka.jpg"), {0xFF, 0xD8, 0});
  MakeDialog(ShellResources{});
  EXPECT_FALSE(dialog_->HasBanner());
  EXPECT_TRUE(toolkit_.events.empty());
}

// The banner's colour where a dialog drawn at `dpr` device pixels a point
// shows it.
QRgb BannerColourAt(CMainDlg& dialog, qreal dpr) {
  QImage image((QSizeF(dialog.size()) * dpr).toSize(), QImage::Format_ARGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::black);
  dialog.render(&image);
  return image.pixel(image.width() / 2, qRound(10 * dpr)) | 0xFF000000u;
}

TEST_F(MainDlgTest, DenseScreensGetTheShippedBannerDrawnAtTwiceTheSize) {
  const auto solid = [](uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    return varnoka::testing::MakePicture(w, h, [=](uint32_t, uint32_t) {
      return RGBQUAD{b, g, r, 0};
    });
  };
  varnoka::testing::TempDir shipped;
  // Pictures in any format the loader recognises serve as banners.
  WriteBmp(shipped.File("Varnoka.jpg"), solid(800, 10, 255, 0, 0));
  WriteBmp(shipped.File("Varnoka@2x.jpg"), solid(1600, 20, 0, 0, 255));
  MakeDialog(ShellResources{{QString::fromStdString(shipped.path().string())}});
  struct Case {
    qreal dpr;
    QRgb seen;
  };
  for (const Case& c : {Case{1.0, qRgb(255, 0, 0)}, Case{1.25, qRgb(0, 0, 255)},
                        Case{1.5, qRgb(0, 0, 255)}, Case{2.0, qRgb(0, 0, 255)}}) {
    EXPECT_EQ(BannerColourAt(*dialog_, c.dpr), c.seen) << c.dpr;
  }
  // A banner of one's own in the current directory has no larger twin.
  WriteBmp(dir_.File("Varnoka.jpg"), solid(800, 10, 0, 255, 0));
  MakeDialog(ShellResources{{QString::fromStdString(shipped.path().string())}});
  EXPECT_EQ(BannerColourAt(*dialog_, 2.0), qRgb(0, 255, 0));
}

class DropTest : public MainDlgTest {
 protected:
  // Drops the file at a point given in the dialog's logical 500 x 500 space
  // as a file manager offering `actions` would; returns the action the
  // dialog took, IgnoreAction when it refused the drop.
  Qt::DropAction Drop(const std::string& path, int lx, int ly,
                      Qt::DropActions actions = Qt::CopyAction,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at(lx * dialog_->width() / 500, ly * dialog_->height() / 500);
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(dialog_.get(), &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(dialog_.get(), &move);
    if (!move.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(dialog_.get(), &drop);
    if (!drop.isAccepted() || !WaitUntilIdle(*dialog_)) return Qt::IgnoreAction;
    // Every stage must have agreed on the action the source is told.
    EXPECT_EQ(enter.dropAction(), drop.dropAction());
    EXPECT_EQ(move.dropAction(), drop.dropAction());
    return drop.dropAction();
  }
};

TEST_F(DropTest, FilesDroppedOnEachPartAreChosenThere) {
  WriteFileBytes(dir_.File("notes.txt"), PatternBytes(10, 1));
  WriteFileBytes(dir_.File("sealed.ncr"), PatternBytes(20, 2));
  ASSERT_EQ(Drop(dir_.File("good.bmp"), 250, 240), Qt::CopyAction);  // the preview
  EXPECT_EQ(dialog_->State().KeyImageGood, 1);
  EXPECT_EQ(BoxText(kKeyPathBox), dir_.File("good.bmp"));

  ASSERT_EQ(Drop(dir_.File("notes.txt"), 60, 300), Qt::CopyAction);  // the encrypt side
  EXPECT_EQ(dialog_->State().PlainFileChosen, 1);
  EXPECT_EQ(dialog_->State().PlainPath, dir_.File("notes.txt"));
  EXPECT_EQ(dialog_->State().PlainExtension, "txt");

  ASSERT_EQ(Drop(dir_.File("sealed.ncr"), 440, 300), Qt::CopyAction);  // the decrypt side
  EXPECT_EQ(dialog_->State().ContainerChosen, 1);
  EXPECT_EQ(dialog_->State().ContainerPath, dir_.File("sealed.ncr"));
  EXPECT_TRUE(toolkit_.events.empty());
}

TEST_F(DropTest, OnlyContainersAndOnlyFilesAreTaken) {
  WriteFileBytes(dir_.File("notes.txt"), PatternBytes(10, 1));
  EXPECT_EQ(Drop(dir_.File("notes.txt"), 440, 300), Qt::IgnoreAction);
  EXPECT_EQ(Drop(dir_.path().string(), 60, 300), Qt::IgnoreAction);
  EXPECT_EQ(Drop(dir_.File("missing.txt"), 60, 300), Qt::IgnoreAction);
  EXPECT_EQ(dialog_->State().ContainerChosen, 0);
  EXPECT_EQ(dialog_->State().PlainFileChosen, 0);
}

// A file manager deletes the original after a move; the dialog only reads
// the file, so it takes every drop as a copy, even one proposed as a move.
TEST_F(DropTest, DropsAreCopiesNeverMoves) {
  WriteFileBytes(dir_.File("notes.txt"), PatternBytes(10, 1));
  struct Case {
    const char* name;
    Qt::DropActions offered;
    Qt::KeyboardModifiers modifiers;
    Qt::DropAction taken;
  };
  const Case cases[] = {
      {"copy or move, move proposed", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier,
       Qt::CopyAction},
      {"copy or move, copy proposed", Qt::CopyAction | Qt::MoveAction, Qt::NoModifier,
       Qt::CopyAction},
      {"move only", Qt::MoveAction, Qt::NoModifier, Qt::IgnoreAction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDialog();
    EXPECT_EQ(Drop(dir_.File("notes.txt"), 60, 300, c.offered, c.modifiers), c.taken);
    EXPECT_EQ(dialog_->State().PlainFileChosen, c.taken == Qt::CopyAction ? 1 : 0);
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.File("notes.txt")));
}

}  // namespace
}  // namespace varnoka::ui::testing

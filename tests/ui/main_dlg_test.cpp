// The main dialog's start, its secondary commands, the ways it ends and
// dropped files.
#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "main_dlg_fixture.h"
#include "ui/dialog_units.h"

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
                         std::string("TARN -Image Based Encryption System"),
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

TEST_F(MainDlgTest, HelpOpensTheHelpFileOrTheShippedPagesAndSaysNothingOtherwise) {
  varnoka::testing::TempDir shipped;
  std::filesystem::create_directory(shipped.path() / "help");
  WriteFileBytes(shipped.File("help/index.html"), {'<', 'p', '>'});
  const QString shipped_dir = QString::fromStdString(shipped.path().string());

  struct Case {
    const char* name;
    bool chm_here;
    bool pages_shipped;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"help file here", true, true, {"open: Varnoka_Help_2_1_Demo.chm"}},
      {"shipped pages", false, true, {"open: " + shipped.File("help/index.html")}},
      {"neither", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.File("Varnoka_Help_2_1_Demo.chm"));
    if (c.chm_here) WriteFileBytes(dir_.File("Varnoka_Help_2_1_Demo.chm"), {1});
    MakeDialog(ShellResources{c.pages_shipped ? QStringList{shipped_dir} : QStringList{}});
    toolkit_.events.clear();
    ASSERT_TRUE(Press(*dialog_, kHelpButton));
    EXPECT_EQ(toolkit_.events, c.events);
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

TEST_F(MainDlgTest, EnterOnAButtonPressesThatButton) {
  dialog_->Control(kAboutButton)->setFocus();
  QTest::keyClick(dialog_->Control(kAboutButton), Qt::Key_Return);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_THAT(toolkit_.events, ElementsAre("modal: About Varnoka"));
}

TEST_F(MainDlgTest, TheBannerComesFromTheCurrentDirectoryOrTheShippedCopy) {
  const std::string banner = std::string(VARNOKA_UI_SOURCE_DIR) + "/Varnoka.jpg";
  Picture probe;
  if (!probe.Load(banner, ImageFormatCode::kJpeg)) {
    GTEST_SKIP() << "the JPEG decoder cannot load the banner yet";
  }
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

class DropTest : public MainDlgTest {
 protected:
  // Drops the file at a point given in the dialog's logical 500 x 500 space;
  // returns whether the dialog took it.
  bool Drop(const std::string& path, int lx, int ly) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at(lx * dialog_->width() / 500, ly * dialog_->height() / 500);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog_.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog_.get(), &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog_.get(), &drop);
    return drop.isAccepted() && WaitUntilIdle(*dialog_);
  }
};

TEST_F(DropTest, FilesDroppedOnEachPartAreChosenThere) {
  WriteFileBytes(dir_.File("notes.txt"), PatternBytes(10, 1));
  WriteFileBytes(dir_.File("sealed.ncr"), PatternBytes(20, 2));
  ASSERT_TRUE(Drop(dir_.File("good.bmp"), 250, 240));  // the preview
  EXPECT_EQ(dialog_->State().KeyImageGood, 1);
  EXPECT_EQ(BoxText(kKeyPathBox), dir_.File("good.bmp"));

  ASSERT_TRUE(Drop(dir_.File("notes.txt"), 60, 300));  // the encrypt side
  EXPECT_EQ(dialog_->State().PlainFileChosen, 1);
  EXPECT_EQ(dialog_->State().PlainPath, dir_.File("notes.txt"));
  EXPECT_EQ(dialog_->State().PlainExtension, "txt");

  ASSERT_TRUE(Drop(dir_.File("sealed.ncr"), 440, 300));  // the decrypt side
  EXPECT_EQ(dialog_->State().ContainerChosen, 1);
  EXPECT_EQ(dialog_->State().ContainerPath, dir_.File("sealed.ncr"));
  EXPECT_TRUE(toolkit_.events.empty());
}

TEST_F(DropTest, OnlyContainersAndOnlyFilesAreTaken) {
  WriteFileBytes(dir_.File("notes.txt"), PatternBytes(10, 1));
  EXPECT_FALSE(Drop(dir_.File("notes.txt"), 440, 300));
  EXPECT_FALSE(Drop(dir_.path().string(), 60, 300));
  EXPECT_FALSE(Drop(dir_.File("missing.txt"), 60, 300));
  EXPECT_EQ(dialog_->State().ContainerChosen, 0);
  EXPECT_EQ(dialog_->State().PlainFileChosen, 0);
}

}  // namespace
}  // namespace varnoka::ui::testing

// SPDX-License-Identifier: Apache-2.0
// The five working commands of the main dialog, through scripted answers.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include "key/key_derivation.h"
#include "key/key_image.h"
#include "main_dlg_fixture.h"
#if VARNOKA_FINGERPRINT
#include "key/key_fingerprint.h"
#endif
#include "ui/picture_drawing.h"
#include "ui/shell_texts.h"

namespace varnoka::ui::testing {
namespace {

using ::testing::ElementsAre;
using varnoka::testing::PatternBytes;
using varnoka::testing::ReadFileBytes;
using varnoka::testing::WriteFileBytes;

TEST_F(MainDlgTest, EncryptAndDecryptAskForTheKeyFirst) {
  struct Case {
    const char* name;
    bool key, plain, container;
    int button;
    const char* message;
  };
  const Case cases[] = {
      {"nothing, encrypt", false, false, false, kEncryptButton, " Select Key Image "},
      {"nothing, decrypt", false, false, false, kDecryptButton, " Select Key Image "},
      {"file but no key", false, true, false, kEncryptButton, " Select Key Image "},
      {"container but no key", false, false, true, kDecryptButton, " Select Key Image "},
      {"key but no file", true, false, false, kEncryptButton, " Select Some File To Encrypt "},
      {"key but no container", true, false, false, kDecryptButton, " Select Some File To Decrypt "},
  };
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(10, 1));
  WriteFileBytes(dir_.File("sealed.ncr"), PatternBytes(20, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDialog();
    if (c.key) AcceptKey();
    if (c.plain) ChoosePlain(dir_.File("plain.txt"));
    if (c.container) ChooseContainer(dir_.File("sealed.ncr"));
    toolkit_.events.clear();
    const ShellState before = dialog_->State();
    ASSERT_TRUE(Press(*dialog_, c.button));
    EXPECT_THAT(toolkit_.events, ElementsAre(std::string("message: ") + c.message));
    EXPECT_EQ(Status(), kWelcomeText);
    EXPECT_EQ(dialog_->State().KeyImageGood, before.KeyImageGood);
    EXPECT_EQ(dialog_->State().PlainFileChosen, before.PlainFileChosen);
    EXPECT_EQ(dialog_->State().ContainerChosen, before.ContainerChosen);
  }
}

TEST_F(MainDlgTest, CancellingALoadDialogChangesNothing) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(10, 1));
  WriteFileBytes(dir_.File("sealed.ncr"), PatternBytes(20, 2));
  AcceptKey();
  ChoosePlain(dir_.File("plain.txt"));
  ChooseContainer(dir_.File("sealed.ncr"));
  struct Case {
    int button;
    const char* asked;  // the dialog and the status line while it is open
  };
  const Case cases[] = {
      {kLoadKeyButton, "dialog K (Please select some Key Image !)"},
      {kLoadPlainButton, "dialog P (Please select some File to be Encrypted !)"},
      {kLoadContainerButton, "dialog C (Please select some file to be Decrypted !)"},
  };
  const QImage before = Render();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    toolkit_.events.clear();
    toolkit_.file_answers.push_back(std::nullopt);
    ASSERT_TRUE(Press(*dialog_, c.button));
    EXPECT_THAT(toolkit_.events, ElementsAre(c.asked));
    EXPECT_EQ(Status(), kWelcomeText);
    EXPECT_EQ(dialog_->State().KeyImageGood, 1);
    EXPECT_EQ(dialog_->State().PlainFileChosen, 1);
    EXPECT_EQ(dialog_->State().ContainerChosen, 1);
    EXPECT_EQ(dialog_->State().PlainPath, dir_.File("plain.txt"));
    EXPECT_EQ(dialog_->State().ContainerPath, dir_.File("sealed.ncr"));
    EXPECT_EQ(BoxText(kKeyPathBox), dir_.File("good.bmp"));
    EXPECT_EQ(BoxText(kPlainPathBox), dir_.File("plain.txt"));
    EXPECT_EQ(BoxText(kContainerPathBox), dir_.File("sealed.ncr"));
    EXPECT_TRUE(Render() == before);
  }
}

TEST_F(MainDlgTest, CancellingASaveDialogWritesNothing) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(1000, 1));
  AcceptKey();
  ChoosePlain(dir_.File("plain.txt"));
  toolkit_.file_answers.push_back(dir_.File("sealed.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(dir_.File("sealed.ncr"));
  const auto entries = dir_.Entries();

  struct Case {
    int button;
    const char* asked;
    int result_box;
  };
  const Case cases[] = {
      {kEncryptButton, "dialog E (Please select the destination path ! )", kSavedPathBox},
      {kDecryptButton, "dialog D (Select the destination path to Extract file !)",
       kRestoredPathBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::string shown = BoxText(c.result_box);
    toolkit_.events.clear();
    toolkit_.file_answers.push_back(std::nullopt);
    ASSERT_TRUE(Press(*dialog_, c.button));
    EXPECT_THAT(toolkit_.events, ElementsAre(c.asked));
    EXPECT_EQ(Status(), kWelcomeText);
    EXPECT_EQ(BoxText(c.result_box), shown);
    EXPECT_EQ(dir_.Entries(), entries);
    EXPECT_EQ(dialog_->State().PlainFileChosen, 1);
    EXPECT_EQ(dialog_->State().ContainerChosen, 1);
    // Declining to choose a destination is no cancelled run.
    EXPECT_FALSE(dialog_->RunNote()->isVisible());
  }
}

TEST_F(MainDlgTest, KeyImagesAreJudgedAndShown) {
  struct Case {
    const char* file;
    int KeyImageGood;
    std::vector<std::string> messages;
    bool preview;
    // A picture with balanced bits is the key until its tables are judged,
    // so it stands behind the box that refuses it for their quality.
    std::vector<bool> preview_behind_message;
  };
  const Case cases[] = {
      {"good.bmp", 1, {}, true, {}},
      // Recognised by content: the extension names no decoder exactly.
      {"good.BMP", 1, {}, true, {}},
      {"poor_balance.bmp", 0, {" The Image is NOT producing Good Random Numbers "}, false, {false}},
      {"poor_quality.bmp",
       0,
       {" Very poor quality key generated Select some other Image"},
       false,
       {true}},
  };
  std::filesystem::copy_file(dir_.File("good.bmp"), dir_.File("good.BMP"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MakeDialog();
    toolkit_.messages.clear();
    std::vector<bool> preview_behind_message;
    toolkit_.on_message = [&] {
      preview_behind_message.push_back(
          PointsShowingBackground(Render(), PreviewArea(), Background()) == 0);
    };
    LoadKey(c.file);
    toolkit_.on_message = nullptr;
    EXPECT_EQ(dialog_->State().KeyImageGood, c.KeyImageGood);
    EXPECT_EQ(toolkit_.messages, c.messages);
    EXPECT_EQ(preview_behind_message, c.preview_behind_message);
    EXPECT_EQ(Status(), kWelcomeText);
    // The path shows whatever the verdict.
    EXPECT_TRUE(BoxVisible(kKeyPathBox));
    EXPECT_EQ(BoxText(kKeyPathBox), dir_.File(c.file));
    // What a repaint shows, and what the window shows already without one.
    for (const QImage& shown : {Render(), OnScreen()}) {
      if (c.preview) {
        EXPECT_EQ(PointsShowingPicture(shown, PreviewArea(), ToQImage(GoodKeyPicture(1))), 25);
      } else {
        EXPECT_EQ(PointsShowingBackground(shown, PreviewArea(), Background()), 25);
      }
    }
  }
}

TEST_F(MainDlgTest, AnUnloadableImageKeepsTheEarlierKey) {
  AcceptKey("good.bmp");
  for (const char* file : {"junk.bmp", "missing.bmp"}) {
    SCOPED_TRACE(file);
    toolkit_.messages.clear();
    LoadKey(file);
    // The picture libraries may have had their say before it.
    EXPECT_EQ(toolkit_.messages, std::vector<std::string>{" The image can not be loaded "});
    EXPECT_EQ(toolkit_.events.back(), "message:  The image can not be loaded ");
    EXPECT_EQ(dialog_->State().KeyImageGood, 1);
    EXPECT_EQ(BoxText(kKeyPathBox), dir_.File("good.bmp"));
    EXPECT_EQ(PointsShowingPicture(Render(), PreviewArea(), ToQImage(GoodKeyPicture(1))), 25);
    EXPECT_EQ(PointsShowingPicture(OnScreen(), PreviewArea(), ToQImage(GoodKeyPicture(1))), 25);
  }
}

#if VARNOKA_FINGERPRINT
// The fingerprint of the key in use, the one varnoka-cli key shows, is the
// preview's tooltip and follows the key image's path in the path's tooltip.
// A rejected picture has none, not even the earlier key's while the box
// refusing it is open; one that does not load leaves the key, and so the
// fingerprint, as they were.
TEST_F(MainDlgTest, TheKeyInUseShowsItsFingerprint) {
  auto fingerprint_of = [&](const std::string& name) {
    Picture picture;
    EXPECT_TRUE(LoadKeyPicture(picture, dir_.File(name)).ok());
    return "Key fingerprint: " +
           FormatFingerprint(FingerprintKey(*DeriveKey(std::move(picture))).value());
  };
  auto* preview = dialog_->findChild<QLabel*>("previewArea");
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->toolTip().isEmpty());
  struct Case {
    const char* file;
    std::string shown;
  };
  const Case cases[] = {
      {"good.bmp", fingerprint_of("good.bmp")},
      {"other.bmp", fingerprint_of("other.bmp")},
      {"junk.bmp", fingerprint_of("other.bmp")},
      {"poor_quality.bmp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> shown_behind_message;
    toolkit_.on_message = [&] { shown_behind_message.push_back(preview->toolTip().toStdString()); };
    LoadKey(c.file);
    toolkit_.on_message = nullptr;
    for (const std::string& behind : shown_behind_message) EXPECT_EQ(behind, c.shown);
    EXPECT_EQ(preview->toolTip().toStdString(), c.shown);
    const std::string path_tip = dialog_->Control(kKeyPathBox)->toolTip().toStdString();
    EXPECT_EQ(path_tip,
              c.shown.empty() ? BoxText(kKeyPathBox) : BoxText(kKeyPathBox) + "\n" + c.shown);
    // A screen reader is told the same, of the path box and of the preview.
    EXPECT_EQ(dialog_->Control(kKeyPathBox)->accessibleDescription().toStdString(), path_tip);
    EXPECT_EQ(
        preview->accessibleDescription().toStdString(),
        c.shown.empty() ? "No key image is in use" : "Shows the key image in use. " + c.shown);
    if (c.shown.empty()) continue;
    // The preview itself takes no mouse events: the dialog shows its tooltip.
    const QPoint centre = preview->geometry().center();
    QHelpEvent help(QEvent::ToolTip, centre, dialog_->mapToGlobal(centre));
    QApplication::sendEvent(dialog_.get(), &help);
    EXPECT_EQ(QToolTip::text().toStdString(), c.shown);
    QToolTip::hideText();
  }
}

// The dialog's context menu copies the fingerprint, and the Menu key opens
// it from wherever the focus is on a button.
TEST_F(MainDlgTest, TheMenuKeyReachesCopyFingerprint) {
  const auto menu_entries = [&] {
    std::vector<std::string> seen;
    bool copied = false;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr || !seen.empty()) return;
      for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) seen.push_back(a->text().toStdString());
      }
      // Down the menu with the arrow keys to the entry, as a keyboard user.
      for (int i = 0; i < 15 && (menu->activeAction() == nullptr ||
                                 menu->activeAction()->text() != "Copy fingerprint");
           ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
      }
      if (menu->activeAction() != nullptr && menu->activeAction()->text() == "Copy fingerprint") {
        copied = true;
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        menu->close();
      }
    });
    person.start(20);
    QContextMenuEvent menu_key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(QApplication::focusWidget(), &menu_key);
    if (!copied) seen.push_back("(not copied)");
    return seen;
  };
  dialog_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  dialog_->Control(kLoadKeyButton)->setFocus(Qt::TabFocusReason);
  // Without a key there is nothing to copy.
  EXPECT_EQ(menu_entries(), (std::vector<std::string>{"&About Varnoka...", "(not copied)"}));
  AcceptKey();
  dialog_->Control(kLoadKeyButton)->setFocus(Qt::TabFocusReason);
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(menu_entries(), (std::vector<std::string>{"&About Varnoka...", "Copy fingerprint"}));
  Picture picture;
  ASSERT_TRUE(LoadKeyPicture(picture, dir_.File("good.bmp")).ok());
  const std::string fingerprint =
      FormatFingerprint(FingerprintKey(*DeriveKey(std::move(picture))).value());
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), fingerprint);
  // The key image's path box has its own menu, with the entry at its end.
  dialog_->Control(kKeyPathBox)->setFocus(Qt::TabFocusReason);
  QGuiApplication::clipboard()->clear();
  const std::vector<std::string> entries = menu_entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), "Copy fingerprint");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), fingerprint);
}
#endif

// A key image cut short is still the key; the dialog says once, after its
// usual steps, that the file is incomplete.
TEST_F(MainDlgTest, AnIncompleteKeyImageIsTold) {
  std::vector<uint8_t> jpeg = ReadFileBytes(varnoka::testing::TestDataPath("jpeg/noisy_key.jpg"));
  WriteFileBytes(dir_.File("whole.jpg"), jpeg);
  jpeg.resize(jpeg.size() / 2);
  WriteFileBytes(dir_.File("cut.jpg"), jpeg);
  const std::string told = std::string(texts::kIncompleteKeyImage);
  EXPECT_NE(told.find("incomplete"), std::string::npos);
  struct Case {
    const char* file;
    std::vector<std::string> messages;
  };
  const Case cases[] = {{"cut.jpg", {told}}, {"whole.jpg", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    toolkit_.messages.clear();
    LoadKey(c.file);
    EXPECT_EQ(dialog_->State().KeyImageGood, 1);
    EXPECT_EQ(toolkit_.messages, c.messages);
    EXPECT_EQ(Status(), kWelcomeText);
  }
}

TEST_F(MainDlgTest, ARejectedKeyStopsEncryption) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(10, 1));
  AcceptKey();
  ChoosePlain(dir_.File("plain.txt"));
  LoadKey("poor_balance.bmp");
  // Neither the rejected picture nor the earlier key is left on the screen.
  EXPECT_EQ(PointsShowingBackground(OnScreen(), PreviewArea(), Background()), 25);
  toolkit_.events.clear();
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  EXPECT_THAT(toolkit_.events, ElementsAre("message:  Select Key Image "));
}

TEST_F(MainDlgTest, EncryptThenDecryptThroughTheButtons) {
  const auto original = PatternBytes(70000, 7);
  WriteFileBytes(dir_.File("letter.pdf"), original);
  AcceptKey();
  ChoosePlain(dir_.File("letter.pdf"));
  EXPECT_EQ(dialog_->State().PlainExtension, "pdf");
  EXPECT_TRUE(BoxVisible(kPlainPathBox));
  EXPECT_FALSE(BoxVisible(kSavedPathBox));

  toolkit_.events.clear();
  toolkit_.file_answers.push_back(dir_.File("letter.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  EXPECT_THAT(toolkit_.events, ElementsAre("dialog E (Please select the destination path ! )",
                                           "message:  The Encrypted File Successfully Saved As : " +
                                               dir_.File("letter.ncr")));
  EXPECT_EQ(Status(), kWelcomeText);
  EXPECT_TRUE(BoxVisible(kSavedPathBox));
  EXPECT_EQ(BoxText(kSavedPathBox), dir_.File("letter.ncr"));
  EXPECT_EQ(ReadFileBytes(dir_.File("letter.ncr")).size(), original.size() + 9);

  ChooseContainer(dir_.File("letter.ncr"));
  EXPECT_TRUE(BoxVisible(kContainerPathBox));
  toolkit_.events.clear();
  toolkit_.file_answers.push_back(dir_.File("restored"));
  ASSERT_TRUE(Press(*dialog_, kDecryptButton));
  EXPECT_THAT(
      toolkit_.events,
      ElementsAre("dialog D (Select the destination path to Extract file !)",
                  "message:  File Successfully Extracted At : " + dir_.File("restored.pdf")));
  EXPECT_EQ(Status(), kWelcomeText);
  EXPECT_EQ(BoxText(kRestoredPathBox), dir_.File("restored.pdf"));
  EXPECT_EQ(ReadFileBytes(dir_.File("restored.pdf")), original);

  // The same file again, without choosing it again.
  toolkit_.file_answers.push_back(dir_.File("again.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  EXPECT_EQ(ReadFileBytes(dir_.File("again.ncr")), ReadFileBytes(dir_.File("letter.ncr")));
  EXPECT_EQ(BoxText(kSavedPathBox), dir_.File("again.ncr"));
}

TEST_F(MainDlgTest, RestoredNamesAddTheStoredExtension) {
  WriteFileBytes(dir_.File("report.pdf"), PatternBytes(300, 3));
  AcceptKey();
  ChoosePlain(dir_.File("report.pdf"));
  toolkit_.file_answers.push_back(dir_.File("report.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(dir_.File("report.ncr"));
  struct Case {
    const char* chosen;
    const char* written;
  };
  for (const Case& c : {Case{"out", "out.pdf"}, Case{"out.txt", "out.txt.pdf"}}) {
    SCOPED_TRACE(c.chosen);
    toolkit_.file_answers.push_back(dir_.File(c.chosen));
    ASSERT_TRUE(Press(*dialog_, kDecryptButton));
    EXPECT_EQ(BoxText(kRestoredPathBox), dir_.File(c.written));
    EXPECT_EQ(ReadFileBytes(dir_.File(c.written)), PatternBytes(300, 3));
  }
}

TEST_F(MainDlgTest, AWrongKeyIsToldBeforeAnyDialog) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(500, 4));
  AcceptKey("good.bmp");
  ChoosePlain(dir_.File("plain.txt"));
  toolkit_.file_answers.push_back(dir_.File("sealed.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(dir_.File("sealed.ncr"));
  AcceptKey("other.bmp");
  const auto entries = dir_.Entries();
  toolkit_.events.clear();
  ASSERT_TRUE(Press(*dialog_, kDecryptButton));
  EXPECT_THAT(toolkit_.events,
              ElementsAre("message:  Either The File is Corrupted Or Invalid Key "));
  EXPECT_EQ(dir_.Entries(), entries);
  EXPECT_FALSE(BoxVisible(kRestoredPathBox));
  EXPECT_EQ(dialog_->State().KeyImageGood, 1);
}

// What the status line says as each message shows: a run that ended before
// its data loop says why while the destination question still stands; a
// finished one welcomes first.
TEST_F(MainDlgTest, TheStatusLineAtARunsLastMessage) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(500, 4));
  AcceptKey();
  ChoosePlain(dir_.File("plain.txt"));
  toolkit_.file_answers.push_back(dir_.File("sealed.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(dir_.File("sealed.ncr"));
  struct Case {
    const char* name;
    int button;
    std::string destination;
    std::string message;
    const char* status_at_message;
  };
  const Case cases[] = {
      {"encrypted", kEncryptButton, dir_.File("again.ncr"),
       " The Encrypted File Successfully Saved As : " + dir_.File("again.ncr"), kWelcomeText},
      {"container not created", kEncryptButton, dir_.File("no/such/x.ncr"),
       " File Could NOT be Opened ", "Please select the destination path ! "},
      {"extracted", kDecryptButton, dir_.File("back"),
       " File Successfully Extracted At : " + dir_.File("back.txt"), kWelcomeText},
      {"restored file not created", kDecryptButton, dir_.File("no/such/x"),
       " Problem In Extracting The File ", "Select the destination path to Extract file !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> status_at_message;
    toolkit_.on_message = [&] { status_at_message.push_back(Status()); };
    toolkit_.messages.clear();
    toolkit_.file_answers.push_back(c.destination);
    ASSERT_TRUE(Press(*dialog_, c.button));
    toolkit_.on_message = nullptr;
    EXPECT_EQ(toolkit_.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(status_at_message, std::vector<std::string>{c.status_at_message});
    EXPECT_EQ(Status(), kWelcomeText);
  }
}

// The picture the key came from is never an output: replacing it would lose
// the key to every container made with it, whatever the user allows.
TEST_F(MainDlgTest, TheKeyImageInUseIsNeverAnOutput) {
  WriteFileBytes(dir_.File("other.txt"), PatternBytes(50, 6));
  // A container whose restored name, chosen as "good", is the key image.
  WriteFileBytes(dir_.File("picture.bmp"), PatternBytes(40, 7));
  AcceptKey("good.bmp");
  ChoosePlain(dir_.File("picture.bmp"));
  toolkit_.file_answers.push_back(dir_.File("picture.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(dir_.File("picture.ncr"));
  ChoosePlain(dir_.File("other.txt"));
  const auto key_bytes = ReadFileBytes(dir_.File("good.bmp"));
  const auto entries = dir_.Entries();
  struct Case {
    int button;
    const char* chosen;
    const char* message;
  };
  const Case cases[] = {
      {kEncryptButton, "good.bmp", " File Could NOT be Opened "},
      {kDecryptButton, "good", " Problem In Extracting The File "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    toolkit_.messages.clear();
    toolkit_.file_answers.push_back(dir_.File(c.chosen));
    toolkit_.replace_answers.push_back(true);
    ASSERT_TRUE(Press(*dialog_, c.button));
    EXPECT_EQ(toolkit_.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(ReadFileBytes(dir_.File("good.bmp")), key_bytes);
    EXPECT_EQ(dir_.Entries(), entries);
    toolkit_.replace_answers.clear();
  }
}

// A run's key is the one the dialog accepted, so only a key replaced behind
// the dialog's back makes a run find it poor; the dialog must then stop
// trusting the key.
TEST_F(MainDlgTest, APoorRebuiltKeyClearsTheKeyFlag) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(10, 1));
  WriteFileBytes(dir_.File("sealed.ncr"), PatternBytes(20, 2));
  for (int button : {kEncryptButton, kDecryptButton}) {
    SCOPED_TRACE(button);
    MakeDialog();
    AcceptKey();
    ChoosePlain(dir_.File("plain.txt"));
    ChooseContainer(dir_.File("sealed.ncr"));
    key_ = DeriveKey(PoorQualityPicture());
    const auto entries = dir_.Entries();
    toolkit_.events.clear();
    ASSERT_TRUE(Press(*dialog_, button));
    EXPECT_THAT(toolkit_.events,
                ElementsAre("message:  Very poor quality key generated Select some other Image"));
    EXPECT_EQ(dialog_->State().KeyImageGood, 0);
    EXPECT_EQ(dir_.Entries(), entries);
    EXPECT_EQ(PointsShowingBackground(OnScreen(), PreviewArea(), Background()), 25);

    toolkit_.events.clear();
    ASSERT_TRUE(Press(*dialog_, button));
    EXPECT_THAT(toolkit_.events, ElementsAre("message:  Select Key Image "));
  }
}

TEST_F(MainDlgTest, AnUnreadableChoiceClearsItsFlagButKeepsTheBox) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(10, 1));
  WriteFileBytes(dir_.File("sealed.ncr"), PatternBytes(20, 2));
  AcceptKey();
  struct Case {
    int load_button, box, run_button;
    const char* good;
    const char* refusal;
    const char* then;
    bool ShellState::*flag;
  };
  const Case cases[] = {
      {kLoadPlainButton, kPlainPathBox, kEncryptButton, "plain.txt",
       " File Could NOT be Opened For Encryption ", " Select Some File To Encrypt ",
       &ShellState::PlainFileChosen},
      {kLoadContainerButton, kContainerPathBox, kDecryptButton, "sealed.ncr",
       " File Could NOT be Opened For Decryption ", " Select Some File To Decrypt ",
       &ShellState::ContainerChosen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.good);
    toolkit_.file_answers.push_back(dir_.File(c.good));
    ASSERT_TRUE(Press(*dialog_, c.load_button));
    ASSERT_EQ(dialog_->State().*c.flag, 1);
    toolkit_.messages.clear();
    toolkit_.file_answers.push_back(dir_.File("gone.bin"));
    ASSERT_TRUE(Press(*dialog_, c.load_button));
    EXPECT_EQ(toolkit_.messages, std::vector<std::string>{c.refusal});
    EXPECT_EQ(toolkit_.details.back(),
              "Cannot open " + dir_.File("gone.bin") + ": No such file or directory");
    EXPECT_EQ(dialog_->State().*c.flag, 0);
    EXPECT_EQ(Status(), kWelcomeText);
    EXPECT_EQ(BoxText(c.box), dir_.File(c.good));
    toolkit_.messages.clear();
    ASSERT_TRUE(Press(*dialog_, c.run_button));
    EXPECT_EQ(toolkit_.messages, std::vector<std::string>{c.then});
  }
}

// A failure's box keeps its own words and says under them which file failed
// and why, as the system put it.
TEST_F(MainDlgTest, FailuresNameTheFileAndTheReason) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(500, 4));
  AcceptKey();
  ChoosePlain(dir_.File("plain.txt"));
  toolkit_.file_answers.push_back(dir_.File("sealed.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(dir_.File("sealed.ncr"));
  std::filesystem::create_directory(dir_.File("folder.ncr"));
  std::filesystem::create_directory(dir_.File("folder.txt"));
  const std::string long_name = std::string(300, 'n');
  struct Case {
    const char* name;
    int button;
    std::string chosen;
    const char* message;
    std::string detail;
  };
  const Case cases[] = {
      {"no such folder", kEncryptButton, dir_.File("no/such/x.ncr"), " File Could NOT be Opened ",
       "Cannot create " + dir_.File("no/such/x.ncr") + ": No such file or directory"},
      {"name too long", kEncryptButton, dir_.File(long_name + ".ncr"), " File Could NOT be Opened ",
       "Cannot create " + dir_.File(long_name + ".ncr") + ": File name too long"},
      {"a folder has the name", kEncryptButton, dir_.File("folder.ncr"),
       " File Could NOT be Opened ",
       "Cannot create " + dir_.File("folder.ncr") +
           ": A folder or another kind of file has that name; only regular files are replaced"},
      {"the key image", kEncryptButton, dir_.File("good.bmp"), " File Could NOT be Opened ",
       "Cannot create " + dir_.File("good.bmp") +
           ": It is the key image in use, which is never replaced or written to"},
      // The restored file's name is the chosen one plus the stored extension.
      {"restored into no such folder", kDecryptButton, dir_.File("no/such/x"),
       " Problem In Extracting The File ",
       "Cannot create " + dir_.File("no/such/x.txt") + ": No such file or directory"},
      {"restored onto a folder", kDecryptButton, dir_.File("folder"),
       " Problem In Extracting The File ",
       "Cannot create " + dir_.File("folder.txt") +
           ": A folder or another kind of file has that name; only regular files are replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit_.messages.clear();
    toolkit_.details.clear();
    toolkit_.file_answers.push_back(c.chosen);
    // The key image is a regular file the save dialog would let be replaced.
    toolkit_.replace_answers.push_back(true);
    ASSERT_TRUE(Press(*dialog_, c.button));
    EXPECT_EQ(toolkit_.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(toolkit_.details, std::vector<std::string>{c.detail});
    toolkit_.replace_answers.clear();
  }
  // The file to encrypt gone by the time it is encrypted.
  std::filesystem::remove(dir_.File("plain.txt"));
  toolkit_.messages.clear();
  toolkit_.details.clear();
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  EXPECT_EQ(toolkit_.messages, std::vector<std::string>{" Problem With The File To Encrypt "});
  EXPECT_EQ(toolkit_.details, std::vector<std::string>{"Cannot open " + dir_.File("plain.txt") +
                                                       ": No such file or directory"});
  // Messages that are not about a file that failed say nothing more.
  ChoosePlain(dir_.File("sealed.ncr"));
  toolkit_.details.clear();
  toolkit_.file_answers.push_back(dir_.File("again.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  EXPECT_EQ(toolkit_.details, std::vector<std::string>{""});
}

TEST_F(MainDlgTest, ARestoredFileReplacesAnExistingOneOnlyWhenAllowed) {
  WriteFileBytes(dir_.File("report.pdf"), PatternBytes(300, 3));
  AcceptKey();
  ChoosePlain(dir_.File("report.pdf"));
  toolkit_.file_answers.push_back(dir_.File("report.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(dir_.File("report.ncr"));
  struct Case {
    bool allow;
    std::vector<uint8_t> after;
  };
  const std::vector<uint8_t> existing = {'o', 'l', 'd'};
  for (const Case& c : {Case{false, existing}, Case{true, PatternBytes(300, 3)}}) {
    SCOPED_TRACE(c.allow);
    WriteFileBytes(dir_.File("out.pdf"), existing);
    toolkit_.events.clear();
    toolkit_.file_answers.push_back(dir_.File("out"));
    toolkit_.replace_answers.push_back(c.allow);
    ASSERT_TRUE(Press(*dialog_, kDecryptButton));
    ASSERT_GE(toolkit_.events.size(), 2u);
    EXPECT_EQ(toolkit_.events[1], "replace? " + dir_.File("out.pdf"));
    EXPECT_EQ(toolkit_.events.size(), c.allow ? 3u : 2u);
    EXPECT_EQ(ReadFileBytes(dir_.File("out.pdf")), c.after);
    EXPECT_EQ(Status(), kWelcomeText);
  }
}

// Save dialog E asks before it confirms an existing name, so the container
// replaces the file without a second question.
TEST_F(MainDlgTest, AContainerNameConfirmedByTheSaveDialogIsReplaced) {
  WriteFileBytes(dir_.File("plain.txt"), PatternBytes(300, 5));
  WriteFileBytes(dir_.File("sealed.ncr"), {'o', 'l', 'd'});
  AcceptKey();
  ChoosePlain(dir_.File("plain.txt"));
  toolkit_.events.clear();
  toolkit_.file_answers.push_back(dir_.File("sealed.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  EXPECT_EQ(toolkit_.events.size(), 2u);
  EXPECT_EQ(ReadFileBytes(dir_.File("sealed.ncr")).size(), 309u);
}

// The extension a container will store is the name's as the container
// format reads names: a dotfile has none.
TEST_F(MainDlgTest, AFileGivenAtStartKeepsItsNamesExtension) {
  struct Case {
    const char* name;
    const char* extension;
  };
  const Case cases[] = {{".bashrc", ""}, {"archive.tar.gz", "gz"}, {"notes.", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir_.File(c.name), PatternBytes(10, 1));
    dialog_->OpenFiles({QString::fromStdString(c.name)});
    EXPECT_EQ(dialog_->State().PlainPath, dir_.File(c.name));
    EXPECT_EQ(dialog_->State().PlainExtension, c.extension);
  }
}

// varnoka FILE...: each file is taken as its load command would take it,
// in the order given, with whatever that command says.
TEST_F(MainDlgTest, FilesGivenAtStartAreTakenByTheirKind) {
  WriteFileBytes(dir_.File("notes.txt"), PatternBytes(10, 1));
  WriteFileBytes(dir_.File("sealed.ncr"), PatternBytes(20, 2));
  // Relative to the current directory, as a shell passes them.
  dialog_->OpenFiles(
      {QStringLiteral("good.bmp"), QStringLiteral("notes.txt"), QStringLiteral("sealed.ncr")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->State().ContainerChosen == 1; }, 30000));
  EXPECT_EQ(dialog_->State().KeyImageGood, 1);
  EXPECT_EQ(BoxText(kKeyPathBox), dir_.File("good.bmp"));
  EXPECT_EQ(dialog_->State().PlainFileChosen, 1);
  EXPECT_EQ(dialog_->State().PlainPath, dir_.File("notes.txt"));
  EXPECT_EQ(dialog_->State().PlainExtension, "txt");
  EXPECT_EQ(dialog_->State().ContainerPath, dir_.File("sealed.ncr"));
  EXPECT_TRUE(toolkit_.events.empty());

  // The file after a key image waits for its verdict.
  dialog_->OpenFiles({QStringLiteral("poor_balance.bmp"), QStringLiteral("gone.txt")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return toolkit_.messages.size() == 2; }, 30000));
  EXPECT_THAT(toolkit_.messages, ElementsAre(" The Image is NOT producing Good Random Numbers ",
                                             " File Could NOT be Opened For Encryption "));
  EXPECT_EQ(dialog_->State().KeyImageGood, 0);
  EXPECT_EQ(dialog_->State().PlainFileChosen, 0);
  EXPECT_EQ(Status(), kWelcomeText);
}

class LongRunTest : public MainDlgTest {
 protected:
  void SetUp() override {
    MainDlgTest::SetUp();
    // Long enough that a cancel arrives while it is still being transformed.
    WriteFileBytes(dir_.File("big.bin"), PatternBytes(kBigSize, 9));
    Restart();
    entries_ = dir_.Entries();
  }

  // A new dialog with the key and the big file chosen.
  void Restart() {
    MakeDialog();
    AcceptKey();
    ChoosePlain(dir_.File("big.bin"));
  }

  // Starts a run with its button and returns once its progress shows.
  void StartRun(int button, const std::string& destination) {
    toolkit_.file_answers.push_back(dir_.File(destination));
    dialog_->Control(button)->setFocus();
    static_cast<QPushButton*>(dialog_->Control(button))->click();
    // Until Cancel shows, the focus is nowhere that Enter would end the
    // dialog.
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->CancelButton()->isVisible(); }, 20000));
  }
  void StartEncryption() { StartRun(kEncryptButton, "big.ncr"); }

  // Long enough that a run on every core still outlasts the delay before
  // its progress shows.
  static constexpr size_t kBigSize = size_t{192} << 20;
  std::vector<std::string> entries_;
};

TEST_F(LongRunTest, ACancelledRunLeavesNothingAndSaysSo) {
  StartEncryption();
  EXPECT_TRUE(dialog_->ProgressBar()->isVisible());
  EXPECT_LT(dialog_->ProgressBar()->value(), dialog_->ProgressBar()->maximum());
  EXPECT_EQ(Status(), "Please Wait while your file is being Encrypted !");
  toolkit_.events.clear();
  dialog_->CancelButton()->click();
  ASSERT_TRUE(WaitUntilIdle(*dialog_));
  EXPECT_EQ(dir_.Entries(), entries_);
  EXPECT_TRUE(toolkit_.events.empty());
  EXPECT_EQ(Status(), kWelcomeText);
  EXPECT_FALSE(BoxVisible(kSavedPathBox));
  EXPECT_FALSE(dialog_->ProgressBar()->isVisible());
  EXPECT_TRUE(dialog_->Control(kEncryptButton)->isEnabled());
  // The progress row says what became of the run, for a few seconds.
  EXPECT_TRUE(dialog_->RunNote()->isVisible());
  EXPECT_EQ(dialog_->RunNote()->text().toStdString(), "Cancelled \u2014 nothing was written");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->RunNote()->isVisible(); }, 15000));
}

TEST_F(LongRunTest, EscapeCancelsARunAndEnterDoesNothing) {
  StartEncryption();
  EXPECT_EQ(QApplication::focusWidget(), dialog_->CancelButton());
  toolkit_.events.clear();
  // Enter on the focused Cancel, or on a path box, ends neither the run nor
  // the dialog.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(dialog_->Control(kPlainPathBox), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(dialog_->IsRunning());
  EXPECT_TRUE(dialog_->isVisible());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(WaitUntilIdle(*dialog_));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(dir_.Entries(), entries_);
  EXPECT_TRUE(toolkit_.events.empty());
  EXPECT_TRUE(dialog_->RunNote()->isVisible());
  // The focus is back on the button that started the run.
  EXPECT_EQ(QApplication::focusWidget(), dialog_->Control(kEncryptButton));
}

TEST_F(LongRunTest, OtherCommandsWaitForTheRun) {
  // Nothing of the run's progress stands behind what it says at its end.
  std::vector<bool> bar_behind_message;
  toolkit_.on_message = [&] {
    bar_behind_message.push_back(dialog_->ProgressBar()->isVisible() ||
                                 dialog_->CancelButton()->isVisible());
  };
  StartEncryption();
  for (int id :
       {kLoadPlainButton, kEncryptButton, kLoadContainerButton, kDecryptButton, kLoadKeyButton}) {
    EXPECT_FALSE(dialog_->Control(id)->isEnabled()) << id;
  }
  toolkit_.events.clear();
  dialog_->OnLoadKeyImage();
  dialog_->OnEncrypt();
  EXPECT_TRUE(toolkit_.events.empty());
  ASSERT_TRUE(WaitUntilIdle(*dialog_, 120000));
  EXPECT_EQ(ReadFileBytes(dir_.File("big.ncr")).size(), kBigSize + 9);
  EXPECT_EQ(bar_behind_message, std::vector<bool>{false});
  EXPECT_FALSE(dialog_->RunNote()->isVisible());
  EXPECT_TRUE(dialog_->Control(kLoadKeyButton)->isEnabled());
  // The button pressed has the focus again, not whichever control took it
  // while the button was disabled.
  EXPECT_EQ(dialog_->focusWidget(), dialog_->Control(kEncryptButton));
}

TEST_F(LongRunTest, EndingTheProgramMidRunAsksFirst) {
  const std::function<void(CMainDlg&)> exit_button = [](CMainDlg& d) {
    static_cast<QPushButton*>(d.Control(kExitButton))->click();
  };
  const std::function<void(CMainDlg&)> close_box = [](CMainDlg& d) { d.close(); };
  struct Case {
    const char* name;
    std::function<void(CMainDlg&)> end;
    bool stop;
  };
  const Case cases[] = {
      {"Exit, then No", exit_button, false},
      {"close box, then No", close_box, false},
      {"Exit, then Yes", exit_button, true},
      {"close box, then Yes", close_box, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.File("big.ncr"));
    Restart();
    StartEncryption();
    toolkit_.events.clear();
    toolkit_.stop_answers.push_back(c.stop);
    c.end(*dialog_);
    ASSERT_FALSE(toolkit_.events.empty());
    EXPECT_EQ(toolkit_.events[0], "ask: A file is being encrypted. Stop it and quit?");
    ASSERT_TRUE(WaitUntilIdle(*dialog_, 120000));
    EXPECT_EQ(dialog_->isVisible(), !c.stop);
    if (c.stop) {
      EXPECT_EQ(toolkit_.events.size(), 1u);
      EXPECT_EQ(dir_.Entries(), entries_);
    } else {
      // The run went on to its end.
      EXPECT_EQ(toolkit_.events.back(),
                "message:  The Encrypted File Successfully Saved As : " + dir_.File("big.ncr"));
      EXPECT_EQ(ReadFileBytes(dir_.File("big.ncr")).size(), kBigSize + 9);
    }
  }
}

// The question left open while the run finishes is withdrawn before the run
// says how it ended; the dialog stays with what the finished run gave.
TEST_F(LongRunTest, AQuestionLeftOpenIsWithdrawnWhenTheRunEnds) {
  StartEncryption();
  toolkit_.events.clear();
  toolkit_.stop_answers.push_back(std::nullopt);
  dialog_->close();
  ASSERT_TRUE(WaitUntilIdle(*dialog_, 120000));
  EXPECT_THAT(
      toolkit_.events,
      ElementsAre("ask: A file is being encrypted. Stop it and quit?", "withdrawn",
                  "message:  The Encrypted File Successfully Saved As : " + dir_.File("big.ncr")));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(ReadFileBytes(dir_.File("big.ncr")).size(), kBigSize + 9);
  EXPECT_EQ(BoxText(kSavedPathBox), dir_.File("big.ncr"));
  EXPECT_EQ(Status(), kWelcomeText);
  EXPECT_TRUE(dialog_->Control(kEncryptButton)->isEnabled());
  EXPECT_FALSE(dialog_->RunNote()->isVisible());
  // Closing now ends the idle dialog without a question.
  toolkit_.events.clear();
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(toolkit_.events.empty());
}

TEST_F(LongRunTest, EndingTheProgramMidDecryptionAsksAboutTheDecryption) {
  toolkit_.file_answers.push_back(dir_.File("big.ncr"));
  ASSERT_TRUE(Press(*dialog_, kEncryptButton));
  ChooseContainer(dir_.File("big.ncr"));
  const auto entries = dir_.Entries();
  StartRun(kDecryptButton, "restored");
  toolkit_.events.clear();
  toolkit_.stop_answers.push_back(true);
  dialog_->OnExit();
  EXPECT_THAT(toolkit_.events, ElementsAre("ask: A file is being decrypted. Stop it and quit?"));
  ASSERT_TRUE(WaitUntilIdle(*dialog_));
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dir_.Entries(), entries);
}

}  // namespace
}  // namespace varnoka::ui::testing

// SPDX-License-Identifier: Apache-2.0
// The file dialogs and boxes on real Qt widgets: titles, filters, the
// extension a typed name receives, and one encryption with every dialog and
// box answered as a person would.
#include "ui/qt_shell_toolkit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>

#include "support/test_support.h"
#include "ui/main_dlg.h"
#include "ui/main_dlg_template.h"
#include "ui_test_support.h"

namespace varnoka::ui {
namespace {

using varnoka::testing::PatternBytes;
using varnoka::testing::TempDir;
using varnoka::testing::WriteFileBytes;

// What a box says, without the invisible places to wrap a long path that the
// toolkit adds.
std::string Shown(const QString& text) {
  QString plain = text;
  return plain.remove(QChar(0x200B)).toStdString();
}

// Types into the dialog's name box as a person does. (selectFile leaves the
// box alone while it has the focus.)
void TypeName(QFileDialog& dialog, const QString& name) {
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
}

TEST(FileDialogsTest, TitlesFiltersAndQuestions) {
  struct Case {
    FileDialogRow row;
    const char* title;
    std::vector<std::string> filters;  // as the filter box lists them
    bool save;
    bool asks_before_replacing;
  };
  const Case cases[] = {
      {FileDialogRow::kKeyImage,
       " Open Key Image  ",
       {"All Supported Formats", "Jpeg (*.jpg)", "Bitmap (*.bmp)",
        "Portable Network Graphics (*.png)", "Tagged Image File Format (*.tif)", "Targa (*.tga)",
        "GIF (*.gif)", "PCX (*.pcx)", "JP2 (*.jp2)", "JPC(*.jpc)", "PNM (*.pnm)", "RAS (*.ras)",
        "Other Image Files (jpeg, jpe, jfif, tiff, ppm, pgm, pbm, ico, wbmp, wmf, pgx, j2k, j2c)",
        "All Files (*)"},
       false,
       false},
      {FileDialogRow::kPlainFile,
       " Open File Which Should Be Encrypted ",
       {"All Files (*.*)"},
       false,
       false},
      {FileDialogRow::kSaveContainer,
       " Save The Encrypted File At ",
       {"Encryption Format (*.ncr)"},
       true,
       true},
      {FileDialogRow::kContainer,
       " Open The Encrypted File To Extract The Message ",
       {"Encrypted Files (*.ncr)"},
       false,
       false},
      // The restored file's real name is asked about once it is known.
      {FileDialogRow::kSaveRestored,
       " Save The Extracted File At ",
       {"Proper Format"},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto dialog = MakeFileDialog(nullptr, FileDialogFor(c.row));
    EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
    EXPECT_EQ(dialog->acceptMode() == QFileDialog::AcceptSave, c.save);
    EXPECT_EQ(dialog->fileMode(), c.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    EXPECT_EQ(!dialog->testOption(QFileDialog::DontConfirmOverwrite), c.asks_before_replacing);
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    std::vector<std::string> listed;
    for (int i = 0; i < combo->count(); ++i) listed.push_back(combo->itemText(i).toStdString());
    EXPECT_EQ(listed, c.filters);
  }
}

// The names a filter entry lets the dialog list, from one folder of files.
TEST(FileDialogsTest, FiltersListTheFilesTheyName) {
  TempDir dir;
  const std::vector<std::string> all = {"Makefile",   "key.bmp",   "notes.txt",
                                        "photo.jpeg", "scan.tiff", "sealed.ncr"};
  for (const std::string& name : all) WriteFileBytes(dir.File(name), {1});
  struct Case {
    FileDialogRow row;
    int filter;
    std::vector<std::string> listed;  // sorted
  };
  const Case cases[] = {
      // "*.*" is every file, names without a dot included.
      {FileDialogRow::kPlainFile, 0, all},
      {FileDialogRow::kKeyImage, 0, {"key.bmp", "photo.jpeg", "scan.tiff"}},
      {FileDialogRow::kKeyImage, 2, {"key.bmp"}},
      {FileDialogRow::kKeyImage, 12, {"photo.jpeg", "scan.tiff"}},
      {FileDialogRow::kKeyImage, 13, all},
      {FileDialogRow::kContainer, 0, {"sealed.ncr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(static_cast<int>(c.row)) + ", filter " +
                 std::to_string(c.filter));
    auto dialog = MakeFileDialog(nullptr, FileDialogFor(c.row));
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    const QString folder = QString::fromStdString(dir.path().string());
    dialog->setDirectory(folder);
    dialog->selectNameFilter(dialog->nameFilters().at(c.filter));
    // The folder is read on a worker thread, and others may be read first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return std::any_of(loaded.begin(), loaded.end(), [&](const QList<QVariant>& args) {
            return args.at(0).toString() == folder;
          });
        },
        5000));
    const QModelIndex root = model->index(folder);
    std::vector<std::string> listed;
    for (int i = 0; i < model->rowCount(root); ++i) {
      listed.push_back(model->index(i, 0, root).data().toString().toStdString());
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed);
  }
}

// What a name typed without an extension becomes when the dialog is
// confirmed, with the given filter entry selected.
TEST(FileDialogsTest, TypedNamesGetTheSelectedFiltersExtension) {
  struct Case {
    FileDialogRow row;
    int filter;
    const char* typed;
    const char* chosen;
    const char* extension;  // as a container stores it
  };
  const Case cases[] = {
      {FileDialogRow::kSaveContainer, 0, "report", "report.ncr", "ncr"},
      {FileDialogRow::kSaveContainer, 0, "report.txt", "report.txt", "txt"},
      {FileDialogRow::kSaveRestored, 0, "out", "out", ""},
      {FileDialogRow::kSaveRestored, 0, "out.txt", "out.txt", "txt"},
      {FileDialogRow::kKeyImage, 0, "photo", "photo.jpg", "jpg"},
      {FileDialogRow::kKeyImage, 2, "photo", "photo.bmp", "bmp"},
      {FileDialogRow::kPlainFile, 0, "notes", "notes", ""},
      // A name that starts with its only "." has no extension.
      {FileDialogRow::kPlainFile, 0, ".bashrc", ".bashrc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in row " + std::to_string(static_cast<int>(c.row)) +
                 ", filter " + std::to_string(c.filter));
    TempDir dir;
    // Open dialogs take only files that exist; a save dialog would ask about
    // replacing one.
    if (!FileDialogFor(c.row).save) WriteFileBytes(dir.File(c.chosen), {1});
    auto dialog = MakeFileDialog(nullptr, FileDialogFor(c.row));
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    dialog->show();
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    // As a person picks the entry in the list.
    combo->setCurrentIndex(c.filter);
    emit combo->activated(c.filter);
    emit combo->textActivated(combo->itemText(c.filter));
    TypeName(*dialog, QString::fromUtf8(c.typed));
    // A box the dialog raises instead of accepting would wait for a person.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "the dialog asked: " << box->text().toStdString();
        box->reject();
      }
    });
    guard.start(200);
    static_cast<QDialog*>(dialog.get())->accept();  // as the Open or Save button does
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    const ChosenFile chosen = ChosenFileOf(*dialog);
    EXPECT_EQ(chosen.path, dir.File(c.chosen));
    EXPECT_EQ(chosen.extension, c.extension);
  }
}

// Answers whatever modal window comes up next as a person would: types a
// name into a file dialog, or reads and closes a message box.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(std::deque<QString> names) : names_(std::move(names)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(20);
  }
  std::vector<std::string> boxes;  // "caption | text"

 private:
  void Answer() {
    // A completion list that typing opened would take the keys first.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QWidget* modal = QApplication::activeModalWidget();
    // A window answered a moment ago may still count as modal while it closes.
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (names_.empty()) {
        dialog->reject();
        return;
      }
      TypeName(*dialog, names_.front());
      names_.pop_front();
      // Accepted from the event loop, so that a box the dialog raises in
      // turn is answered by the next tick.
      QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes.push_back(box->windowTitle().toStdString() + " | " + Shown(box->text()));
      // A question is answered yes; a message has its one button.
      QAbstractButton* answer = box->button(QMessageBox::Yes);
      if (answer == nullptr) answer = box->button(QMessageBox::Ok);
      ASSERT_NE(answer, nullptr);
      QTimer::singleShot(0, answer, [answer] { answer->click(); });
    }
  }

  std::deque<QString> names_;
  QTimer timer_;
};

// The questions a person answers with Enter without reading them keep
// things as they are, and every box says whose it is.
TEST(QtShellToolkitTest, QuestionsAnswerNoToEnterAndBoxesSayVarnoka) {
  QtShellToolkit toolkit;
  struct Case {
    const char* name;
    std::function<bool()> ask;  // the answer, or true for a box that asks nothing
    std::string text;
  };
  const Case cases[] = {
      {"stop the run",
       [&] {
         return toolkit.ConfirmStopRun(
             nullptr, QStringLiteral("A file is being encrypted. Stop it and quit?"));
       },
       "A file is being encrypted. Stop it and quit?"},
      {"replace", [&] { return toolkit.ConfirmReplace(nullptr, QStringLiteral("/tmp/out.pdf")); },
       "out.pdf already exists.\nDo you want to replace it?"},
      {"message",
       [&] {
         toolkit.ShowMessage(nullptr, QStringLiteral(" Select Key Image "), {});
         return false;
       },
       " Select Key Image "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seen;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || !seen.empty()) return;
      seen = box->windowTitle().toStdString() + " | " + Shown(box->text());
      QTest::keyClick(box, Qt::Key_Return);
    });
    person.start(20);
    EXPECT_FALSE(c.ask());
    EXPECT_EQ(seen, "Varnoka | " + c.text);
  }
}

// A failure's detail stands under its text, as plain text whatever it holds.
TEST(QtShellToolkitTest, AMessagesDetailStandsUnderItsText) {
  QtShellToolkit toolkit;
  std::string seen;
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || !seen.empty()) return;
    auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(detail, nullptr);
    seen = Shown(box->text()) + " | " + Shown(detail->text());
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
    EXPECT_TRUE(detail->isVisible());
    QTest::keyClick(box, Qt::Key_Return);
  });
  person.start(20);
  toolkit.ShowMessage(nullptr, QStringLiteral(" File Could NOT be Opened "),
                      QStringLiteral("Cannot create /tmp/<b>x</b>.ncr: Permission denied"));
  EXPECT_EQ(seen,
            " File Could NOT be Opened  | Cannot create /tmp/<b>x</b>.ncr: Permission denied");
}

// The stop question, once withdrawn, closes as if No had been chosen; with
// none open, withdrawing does nothing.
TEST(QtShellToolkitTest, AWithdrawnStopQuestionClosesAsNo) {
  QtShellToolkit toolkit;
  toolkit.WithdrawStopQuestion();
  QMessageBox* asked = nullptr;
  QTimer run_ends;
  QObject::connect(&run_ends, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || asked != nullptr) return;
    asked = box;
    toolkit.WithdrawStopQuestion();
  });
  run_ends.start(20);
  EXPECT_FALSE(toolkit.ConfirmStopRun(
      nullptr, QStringLiteral("A file is being encrypted. Stop it and quit?")));
  EXPECT_NE(asked, nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QtShellToolkitTest, EncryptsWithRealDialogs) {
  TempDir dir;
  const QString old_cwd = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir.path().string()));
  testing::WriteBmp(dir.File("key.bmp"), testing::GoodKeyPicture(5));
  WriteFileBytes(dir.File("report.pdf"), PatternBytes(1000, 1));
  {
    std::shared_ptr<const DerivedKey> key = std::make_shared<const DerivedKey>();
    QtShellToolkit toolkit;
    CMainDlg dialog(key, toolkit, ShellResources{});
    dialog.show();
    ModalAnswerer person({QString::fromStdString(dir.File("key.bmp")),
                          QString::fromStdString(dir.File("report.pdf")),
                          QString::fromStdString(dir.File("report")),
                          QString::fromStdString(dir.File("report"))});
    ASSERT_TRUE(testing::Press(dialog, kLoadKeyButton));
    ASSERT_TRUE(testing::Press(dialog, kLoadPlainButton));
    ASSERT_TRUE(testing::Press(dialog, kEncryptButton));
    const std::string saved =
        "Varnoka |  The Encrypted File Successfully Saved As : " + dir.File("report.ncr");
    EXPECT_EQ(person.boxes, std::vector<std::string>{saved});
    EXPECT_EQ(varnoka::testing::ReadFileBytes(dir.File("report.ncr")).size(), 1009u);

    // The same name again: the save dialog asks before it lets the container
    // replace the file.
    person.boxes.clear();
    ASSERT_TRUE(testing::Press(dialog, kEncryptButton));
    EXPECT_EQ(person.boxes,
              (std::vector<std::string>{
                  " Save The Encrypted File At  | report.ncr already exists.\nDo you want to "
                  "replace it?",
                  saved}));
  }
  QDir::setCurrent(old_cwd);
}

}  // namespace
}  // namespace varnoka::ui

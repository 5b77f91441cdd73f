// SPDX-License-Identifier: Apache-2.0
// Every window of the program inside the area of the screen windows may
// use, with room for its title bar: the main dialog, the About box, the help
// window, message boxes with long paths, questions and the file dialogs.
// ctest runs these on the default screen and again on screens of 1280 x 1024
// and 1024 x 768 at scale 2 (tests/ui/CMakeLists.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

#include "key/key_state.h"
#include "scripted_toolkit.h"
#include "ui/about_dlg.h"
#include "ui/help_window.h"
#include "ui/main_dlg.h"
#include "ui/qt_shell_toolkit.h"
#include "ui/screen_fit.h"

namespace varnoka::ui {
namespace {

class ScreenFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The screen ctest asked for, in device pixels, when it asked for one.
    const QString wanted = qEnvironmentVariable("VARNOKA_TEST_SCREEN");
    if (!wanted.isEmpty()) {
      const QSize device = screen->geometry().size() * screen->devicePixelRatio();
      ASSERT_EQ(QStringLiteral("%1x%2").arg(device.width()).arg(device.height()), wanted);
      ASSERT_EQ(screen->devicePixelRatio(), 2.0);
    }
    available_ = screen->availableGeometry();
  }

  // The window lies inside the available area, title bar and border too.
  void ExpectOnScreen(const QWidget* window) const {
    const QRect room = available_.marginsRemoved(kAssumedFrame);
    EXPECT_TRUE(room.contains(window->geometry()))
        << Describe(window->geometry()) << " outside " << Describe(room);
    EXPECT_TRUE(available_.contains(window->frameGeometry()))
        << Describe(window->frameGeometry()) << " outside " << Describe(available_);
  }

  static std::string Describe(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toStdString();
  }

  // Runs `show`, which opens a message box and waits for it, and checks the
  // box while it is open.
  void WhileBoxIsOpen(const std::function<void()>& show,
                      const std::function<void(QMessageBox&)>& check) {
    bool seen = false;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || seen) return;
      seen = true;
      check(*box);
      box->done(QMessageBox::No);
    });
    person.start(20);
    show();
    EXPECT_TRUE(seen);
  }

  // A label shows all its text: wrapped within its width, as tall as that
  // needs, and inside the box.
  static void ExpectWhole(const QMessageBox& box, const char* name) {
    SCOPED_TRACE(name);
    auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->minimumSizeHint().width(), label->width());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_TRUE(box.rect().contains(label->geometry()));
  }

  QRect available_;
  std::shared_ptr<const DerivedKey> key_ = std::make_shared<const DerivedKey>();
  testing::ScriptedToolkit scripted_;
};

TEST_F(ScreenFitTest, TheMainDialogAboutBoxAndHelpWindow) {
  CMainDlg dialog(key_, scripted_, ShellResources{});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ExpectOnScreen(&dialog);

  CAboutDlg about(&dialog);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  ExpectOnScreen(&about);
  auto* ok = about.findChild<QPushButton*>(QStringLiteral("aboutOk"));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(about.rect().contains(ok->geometry()));
  about.close();

  HelpWindow help(&dialog);
  help.ShowPage(QStringLiteral(VARNOKA_UI_SOURCE_DIR "/help/index.html"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  ExpectOnScreen(&help);
  // The pages wrap to the window: nothing to scroll sideways.
  QApplication::processEvents();
  EXPECT_EQ(help.Browser()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ScreenFitTest, MessageBoxesShowLongPathsWhole) {
  QtShellToolkit toolkit;
  const QString long_name =
      QStringLiteral("/home/someone/Documents/") + QString(250, QLatin1Char('n')) + ".ncr";
  struct Case {
    const char* name;
    QString text;
    QString detail;
  };
  const Case cases[] = {
      {"saved under a long name",
       QStringLiteral(" The Encrypted File Successfully Saved As : ") + long_name,
       {}},
      {"failure with a long path", QStringLiteral(" File Could NOT be Opened "),
       QStringLiteral("Cannot create ") + long_name + ": File name too long"},
      {"short", QStringLiteral(" Select Key Image "), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhileBoxIsOpen([&] { toolkit.ShowMessage(nullptr, c.text, c.detail); },
                   [&](QMessageBox& box) {
                     ExpectOnScreen(&box);
                     ExpectWhole(box, "qt_msgbox_label");
                     if (!c.detail.isEmpty()) ExpectWhole(box, "qt_msgbox_informativelabel");
                     // Wide enough for its title beside a title bar's buttons,
                     // which would otherwise cut it short.
                     QFont bold = box.font();
                     bold.setBold(true);
                     EXPECT_GE(box.width(),
                               QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 3 * 32);
                   });
  }
  WhileBoxIsOpen(
      [&] {
        toolkit.ConfirmStopRun(nullptr,
                               QStringLiteral("A file is being encrypted. Stop it and quit?"));
      },
      [&](QMessageBox& box) {
        ExpectOnScreen(&box);
        ExpectWhole(box, "qt_msgbox_label");
      });
}

TEST_F(ScreenFitTest, FileDialogs) {
  for (FileDialogRow row : {FileDialogRow::kKeyImage, FileDialogRow::kSaveContainer}) {
    SCOPED_TRACE(static_cast<int>(row));
    auto dialog = MakeFileDialog(nullptr, FileDialogFor(row));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ExpectOnScreen(dialog.get());
  }
}

}  // namespace
}  // namespace varnoka::ui

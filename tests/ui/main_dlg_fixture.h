// SPDX-License-Identifier: Apache-2.0
// A main dialog on the offscreen platform, driven through scripted answers,
// in a fresh current directory holding a few key pictures.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <memory>

#include "key/key_state.h"
#include "scripted_toolkit.h"
#include "support/test_support.h"
#include "ui/logical_space.h"
#include "ui/main_dlg.h"
#include "ui/main_dlg_template.h"
#include "ui_test_support.h"

namespace varnoka::ui::testing {

class MainDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir_.path().string()));
    WriteBmp(dir_.File("good.bmp"), GoodKeyPicture(1));
    WriteBmp(dir_.File("other.bmp"), GoodKeyPicture(2));
    WriteBmp(dir_.File("poor_balance.bmp"), PoorBalancePicture());
    WriteBmp(dir_.File("poor_quality.bmp"), PoorQualityPicture());
    varnoka::testing::WriteFileBytes(dir_.File("junk.bmp"), {'B', 'M', 1, 2, 3});
    MakeDialog();
  }

  void TearDown() override {
    dialog_.reset();
    QDir::setCurrent(old_cwd_);
  }

  void MakeDialog(ShellResources resources = {}) {
    dialog_.reset();
    dialog_ = std::make_unique<CMainDlg>(key_, toolkit_, std::move(resources));
    toolkit_.status_probe = [this] { return dialog_->StatusText(); };
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  }

  // Load Key Image answered with a file of the test folder.
  void LoadKey(const std::string& name) {
    toolkit_.file_answers.push_back(dir_.File(name));
    ASSERT_TRUE(Press(*dialog_, kLoadKeyButton));
  }
  void AcceptKey(const std::string& name = "good.bmp") {
    LoadKey(name);
    ASSERT_EQ(dialog_->State().KeyImageGood, 1) << name;
  }
  void ChoosePlain(const std::string& path) {
    toolkit_.file_answers.push_back(path);
    ASSERT_TRUE(Press(*dialog_, kLoadPlainButton));
  }
  void ChooseContainer(const std::string& path) {
    toolkit_.file_answers.push_back(path);
    ASSERT_TRUE(Press(*dialog_, kLoadContainerButton));
  }

  bool BoxVisible(int id) const { return dialog_->Control(id)->isVisible(); }
  std::string BoxText(int id) const {
    return static_cast<QLineEdit*>(dialog_->Control(id))->text().toStdString();
  }
  std::string Status() const { return dialog_->StatusText().toStdString(); }

  // What a full repaint of the dialog shows now.
  QImage Render() const { return dialog_->grab().toImage(); }
  // What the window shows now, painted or not: the platform's copy of it.
  QImage OnScreen() const { return dialog_->screen()->grabWindow(dialog_->winId()).toImage(); }
  QRect PreviewArea() const { return ToClient(kPreviewRect, dialog_->size()); }
  QRgb Background() const { return dialog_->palette().color(QPalette::Window).rgb(); }

  varnoka::testing::TempDir dir_;
  QString old_cwd_;
  std::shared_ptr<const DerivedKey> key_ = std::make_shared<const DerivedKey>();
  ScriptedToolkit toolkit_;
  std::unique_ptr<CMainDlg> dialog_;
};

inline constexpr const char* kWelcomeText = "Welcome to Varnoka Version 2.1 !";

}  // namespace varnoka::ui::testing

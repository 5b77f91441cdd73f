// SPDX-License-Identifier: Apache-2.0
// The desktop tests run the real widgets without a display: the offscreen
// platform draws into memory.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/font_matching.h"
#include "ui/screen_fit.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  varnoka::ui::InstallFontSubstitutions();
  varnoka::ui::KeepWindowsOnScreen(&app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

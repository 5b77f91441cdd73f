// SPDX-License-Identifier: Apache-2.0
// The shipped help pages in a window of the program's own, so Help works on
// a desktop with nothing that opens web pages.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace varnoka::ui {

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  // A window that stays with `owner` and is not held back by its modality.
  explicit HelpWindow(QWidget* owner);

  // Shows `page`, a local HTML file, and brings the window to the front.
  void ShowPage(const QString& page);

  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace varnoka::ui

// SPDX-License-Identifier: Apache-2.0
// CAboutDlg: the About box, shown from the About button, the context menu
// and its shortcut.
#pragma once

#include <QDialog>

namespace varnoka::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // How far the box is shrunk to fit its screen; 1 when it fits.
  double Scale() const { return scale_; }

 private:
  double scale_ = 1.0;
};

}  // namespace varnoka::ui

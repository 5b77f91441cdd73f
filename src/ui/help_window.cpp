// SPDX-License-Identifier: Apache-2.0
#include "ui/help_window.h"

#include <QDialogButtonBox>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/shell_texts.h"

namespace varnoka::ui {

HelpWindow::HelpWindow(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      browser_(new QTextBrowser(this)) {
  setWindowTitle(ToQString(texts::kHelpWindowTitle));
  setAccessibleName(ToQString(texts::kHelpWindowTitle));
  browser_->setObjectName(QStringLiteral("helpBrowser"));
  browser_->setAccessibleName(ToQString(texts::kHelpWindowTitle));
  browser_->setAccessibleDescription(ToQString(texts::kHelpBrowserDescription));
  // Links within the pages are followed here; others go to the desktop.
  browser_->setOpenExternalLinks(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(buttons);

  // A page of text a comfortable width, and never more than the screen.
  QSize wanted(760, 640);
  if (QScreen* s = screen()) wanted = wanted.boundedTo(s->availableGeometry().size() * 0.9);
  resize(wanted);
}

void HelpWindow::ShowPage(const QString& page) {
  const QUrl url = QUrl::fromLocalFile(page);
  if (browser_->source() != url) browser_->setSource(url);
  show();
  raise();
  activateWindow();
}

}  // namespace varnoka::ui

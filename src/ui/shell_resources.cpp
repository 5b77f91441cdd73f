// SPDX-License-Identifier: Apache-2.0
#include "ui/shell_resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace varnoka::ui {

ShellResources ShellResources::Installed() {
  ShellResources resources;
  resources.dataDirs << QDir(QCoreApplication::applicationDirPath())
                            .absoluteFilePath(QStringLiteral("../share/varnoka"));
#ifdef VARNOKA_INSTALLED_DATA_DIR
  resources.dataDirs << QStringLiteral(VARNOKA_INSTALLED_DATA_DIR);
#endif
  return resources;
}

QString ShellResources::Find(const QString& relative) const {
  for (const QString& dir : dataDirs) {
    const QFileInfo candidate(QDir(dir), relative);
    if (candidate.isFile()) return candidate.absoluteFilePath();
  }
  return {};
}

}  // namespace varnoka::ui

// SPDX-License-Identifier: Apache-2.0
// Where the program finds the files it ships: the banner and the help pages.
// The banner is first looked for in the current directory, as the design of
// the dialog has it; the shipped copy shows when the program starts anywhere
// else.
#pragma once

#include <QString>
#include <QStringList>

namespace varnoka::ui {

struct ShellResources {
  // Folders searched in order for a shipped file.
  QStringList dataDirs;

  // Next to the program's installed tree (bin/../share/varnoka), then the
  // folder the build installs into.
  static ShellResources Installed();

  // The first existing `relative` file in dataDirs, or an empty string.
  QString Find(const QString& relative) const;
};

}  // namespace varnoka::ui

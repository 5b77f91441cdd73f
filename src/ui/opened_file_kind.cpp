// SPDX-License-Identifier: Apache-2.0
#include "ui/opened_file_kind.h"

#include <QFileInfo>

#include "ui/file_dialogs.h"

namespace varnoka::ui {

OpenedFileKind KindOfOpenedFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  if (suffix.isEmpty()) return OpenedFileKind::kPlainFile;
  if (KeyImageSuffixes().contains(suffix, Qt::CaseInsensitive)) return OpenedFileKind::kKeyImage;
  if (suffix.compare(QLatin1String("ncr"), Qt::CaseInsensitive) == 0) {
    return OpenedFileKind::kContainer;
  }
  return OpenedFileKind::kPlainFile;
}

}  // namespace varnoka::ui

// SPDX-License-Identifier: Apache-2.0
#include "ui/app_icon.h"

namespace varnoka::ui {

QIcon VarnokaIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/varnoka/icons/varnoka-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace varnoka::ui

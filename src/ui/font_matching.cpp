// SPDX-License-Identifier: Apache-2.0
#include "ui/font_matching.h"

#include <QFont>
#include <QStringList>

namespace varnoka::ui {

void InstallFontSubstitutions() {
  QFont::insertSubstitutions(QStringLiteral("Arial"), QStringList{QStringLiteral("Liberation Sans"),
                                                                  QStringLiteral("Arimo")});
  // "Times Roman" is no face's name on Linux; fontconfig alone would hand
  // out the default sans face.
  QFont::insertSubstitutions(
      QStringLiteral("Times Roman"),
      QStringList{QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                  QStringLiteral("Tinos")});
  QFont::insertSubstitutions(
      QStringLiteral("Times New Roman"),
      QStringList{QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")});
}

}  // namespace varnoka::ui

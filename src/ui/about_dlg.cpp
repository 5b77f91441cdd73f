// SPDX-License-Identifier: Apache-2.0
#include "ui/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <array>
#include <string_view>

#include "ui/app_icon.h"
#include "ui/dialog_units.h"
#include "ui/screen_fit.h"
#include "ui/shell_texts.h"

namespace varnoka::ui {
namespace {

enum class AboutKind { kIcon, kCentred, kLeft, kOk };

struct AboutControl {
  AboutKind kind;
  std::string_view text;
  int x, y, cx, cy;
};

// Template order. The runs of blanks place the words where the box was laid
// out to show them, and are part of the texts.
constexpr std::array<AboutControl, 10> kAboutControls{{
    {AboutKind::kIcon, "", 11, 17, 20, 20},
    {AboutKind::kCentred, "                    Varnoka Version " VARNOKA_VERSION_SHOWN, 39, 10, 120,
     8},
    {AboutKind::kCentred, "Files locked with a picture", 37, 25, 122, 8},
    {AboutKind::kOk, "OK", 93, 179, 50, 14},
    {AboutKind::kCentred, "Varnoka -Image Based Encryption System", 14, 48, 202, 12},
    {AboutKind::kLeft, "1)  Use Image as your UNIQUE PASSWORD", 19, 124, 189, 11},
    {AboutKind::kLeft,
     "2)  Works in 11 known Image formats including  jpg , png , tiff            , gif etc .", 19,
     136, 195, 20},
    {AboutKind::kLeft, "3)  Use any Normal Image as your Unique key", 18, 156, 199, 12},
    {AboutKind::kCentred, "A Mega Bit Symmetric Key Encryption System", 24, 64, 191, 10},
    {AboutKind::kLeft,
     "Fact --- Just to write down the number of combinations to try to                   break "
     "the system you require a 3 MB long file ,                                for a normal "
     "800*600 Resolution Key Image",
     26, 82, 200, 26},
}};

constexpr std::string_view kAboutCaption = "About Varnoka";
constexpr int kAboutWidth = 247;
constexpr int kAboutHeight = 208;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(ToQString(kAboutCaption));
  const qreal dpi = screen() ? screen()->logicalDotsPerInchY() : 96.0;
  const QString face = QStringLiteral("Times New Roman");
  const BaseUnits units = BaseUnitsOf(PointFont(face, 110, dpi));
  // As the main dialog does, the box shrinks as a whole, fonts included, on
  // a screen too small for it, so that OK stays within reach.
  const QSize natural = DialogRect(0, 0, kAboutWidth, kAboutHeight, units).size();
  scale_ = FitScale(natural, AvailableGeometryOf(parent != nullptr ? parent : this).size());
  setFont(PointFont(face, 110, dpi * scale_));
  setFixedSize(DialogRect(0, 0, kAboutWidth, kAboutHeight, units, scale_).size());

  for (const AboutControl& c : kAboutControls) {
    const QRect rect = DialogRect(c.x, c.y, c.cx, c.cy, units, scale_);
    switch (c.kind) {
      case AboutKind::kIcon: {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("aboutIcon"));
        // An icon control shows the icon at its own size from the top left.
        icon->setPixmap(VarnokaIcon().pixmap(32, 32));
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        icon->setGeometry(rect);
        break;
      }
      case AboutKind::kOk: {
        auto* ok = new QPushButton(ToQString(c.text), this);
        ok->setObjectName(QStringLiteral("aboutOk"));
        ok->setDefault(true);
        ok->setGeometry(rect);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        break;
      }
      case AboutKind::kCentred:
      case AboutKind::kLeft: {
        auto* label = new QLabel(ToQString(c.text), this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(c.kind == AboutKind::kCentred ? Qt::AlignCenter
                                                          : Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(rect);
        break;
      }
    }
  }
}

}  // namespace varnoka::ui

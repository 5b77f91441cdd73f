// SPDX-License-Identifier: Apache-2.0
#include "ui_test_support.h"

#include <QPushButton>
#include <QTest>
#include <fstream>

#include "support/test_support.h"

namespace varnoka::ui::testing {
namespace {

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

template <typename F>
void ForGrid(const QRect& area, F visit) {
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 5; ++j) {
      visit(area.left() + area.width() * i / 6, area.top() + area.height() * j / 6);
    }
  }
}

}  // namespace

void WriteBmp(const std::string& path, const Picture& picture) {
  const uint32_t w = picture.GetWidth();
  const uint32_t h = picture.GetHeight();
  const uint32_t stride = (w * 3 + 3) & ~3u;
  std::string out;
  out += "BM";
  Put32(out, 54 + stride * h);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);  // positive: bottom-up, as Picture stores its rows
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, stride * h);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (uint32_t y = 0; y < h; ++y) {
    std::string row;
    for (uint32_t x = 0; x < w; ++x) {
      const RGBQUAD c = picture.GetPixelColor(x, y);
      row.push_back(static_cast<char>(c.rgbBlue));
      row.push_back(static_cast<char>(c.rgbGreen));
      row.push_back(static_cast<char>(c.rgbRed));
    }
    row.resize(stride, '\0');
    out += row;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
}

Picture GoodKeyPicture(uint32_t seed) {
  return varnoka::testing::MakeNoisyPicture(64, 48, seed);
}

Picture PoorBalancePicture() {
  return varnoka::testing::MakePicture(4, 4, [](uint32_t x, uint32_t) {
    const uint8_t v = x < 2 ? 0 : 128;
    return RGBQUAD{v, v, v, 0};
  });
}

Picture PoorQualityPicture() {
  return varnoka::testing::MakePicture(4, 4, [](uint32_t, uint32_t) {
    return RGBQUAD{128, 128, 128, 0};
  });
}

bool WaitUntilIdle(CMainDlg& dialog, int timeout_ms) {
  return QTest::qWaitFor([&] { return !dialog.IsRunning(); }, timeout_ms);
}

bool Press(CMainDlg& dialog, int id) {
  auto* button = qobject_cast<QPushButton*>(dialog.Control(id));
  if (button == nullptr) return false;
  button->click();
  return WaitUntilIdle(dialog);
}

int PointsShowingPicture(const QImage& rendered, const QRect& area, const QImage& picture) {
  int matches = 0;
  ForGrid(area, [&](int x, int y) {
    const QRgb seen = rendered.pixel(x, y) | 0xFF000000u;
    const double u = (x - area.left() + 0.5) / area.width();
    const double v = (y - area.top() + 0.5) / area.height();
    const int sx = static_cast<int>(u * picture.width());
    const int sy = static_cast<int>(v * picture.height());
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy) {
      for (int dx = -1; dx <= 1 && !found; ++dx) {
        const QPoint p(sx + dx, sy + dy);
        if (picture.valid(p) && (picture.pixel(p) | 0xFF000000u) == seen) found = true;
      }
    }
    if (found) ++matches;
  });
  return matches;
}

int PointsShowingBackground(const QImage& rendered, const QRect& area, QRgb background) {
  int matches = 0;
  ForGrid(area, [&](int x, int y) {
    if ((rendered.pixel(x, y) | 0xFF000000u) == (background | 0xFF000000u)) ++matches;
  });
  return matches;
}

}  // namespace varnoka::ui::testing

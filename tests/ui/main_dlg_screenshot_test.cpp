// SPDX-License-Identifier: Apache-2.0
// What the rendered dialog shows once a key image is accepted: the banner
// across the top, the key image in the preview rectangle, and the path boxes
// where the template puts them.
#include <QLineEdit>

#include "main_dlg_fixture.h"
#include "ui/dialog_units.h"
#include "ui/picture_drawing.h"

namespace varnoka::ui::testing {
namespace {

TEST_F(MainDlgTest, ScreenshotShowsBannerPreviewAndPathBoxes) {
  const std::string banner_file = std::string(VARNOKA_UI_SOURCE_DIR) + "/Varnoka.jpg";
  Picture banner;
  ASSERT_TRUE(LoadShownJpeg(banner, banner_file));
  std::filesystem::copy_file(banner_file, dir_.File("Varnoka.jpg"));
  MakeDialog();
  varnoka::testing::WriteFileBytes(dir_.File("plain.txt"), {1, 2, 3});
  AcceptKey();
  ChoosePlain(dir_.File("plain.txt"));

  const QImage shot = Render();
  ASSERT_EQ(shot.size(), dialog_->size());
  EXPECT_EQ(PointsShowingPicture(shot, ToClient(kBannerRect, shot.size()), ToQImage(banner)), 25);
  EXPECT_EQ(PointsShowingPicture(shot, PreviewArea(), ToQImage(GoodKeyPicture(1))), 25);
  // Between the banner and the preview: nothing drawn.
  const QRect gap = ToClient(QRect(156, 102, 188, 20), shot.size());
  EXPECT_EQ(PointsShowingBackground(shot, gap, Background()), 25);

  const BaseUnits units = BaseUnitsOf(dialog_->font());
  struct Box {
    int id;
    int x, y, cx, cy;
    bool visible;
  };
  const Box boxes[] = {
      {kPlainPathBox, 19, 97, 116, 14, true},       {kKeyPathBox, 195, 236, 131, 14, true},
      {kSavedPathBox, 18, 141, 116, 14, false},     {kContainerPathBox, 385, 98, 115, 14, false},
      {kRestoredPathBox, 385, 141, 114, 14, false},
  };
  const QRgb base =
      static_cast<QLineEdit*>(dialog_->Control(kKeyPathBox))->palette().color(QPalette::Base).rgb();
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.id);
    const QRect where = DialogRect(b.x, b.y, b.cx, b.cy, units);
    EXPECT_EQ(dialog_->Control(b.id)->geometry(), where);
    // A shown box paints its field there, above its text; a hidden one
    // leaves the background.
    const QPoint probe(where.left() + 4, where.top() + 3);
    EXPECT_EQ(shot.pixel(probe) | 0xFF000000u, (b.visible ? base : Background()) | 0xFF000000u);
  }
}

}  // namespace
}  // namespace varnoka::ui::testing

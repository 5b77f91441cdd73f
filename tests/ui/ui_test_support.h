// SPDX-License-Identifier: Apache-2.0
// Helpers for driving the desktop dialog in tests: key pictures written as
// BMP files, waiting for a run to end, and reading what a repaint shows.
#pragma once

#include <QImage>
#include <QRect>
#include <string>

#include "image/picture.h"
#include "ui/main_dlg.h"

namespace varnoka::ui::testing {

// A 24-bit BMP of the picture: the format the first decoder reads.
void WriteBmp(const std::string& path, const Picture& picture);

// Pictures with a known verdict (see the key derivation tests).
Picture GoodKeyPicture(uint32_t seed);
Picture PoorBalancePicture();  // half 0, half 128: no offset balances the bits
Picture PoorQualityPicture();  // one value everywhere: balanced, too few colours

// Presses the button with the template id and waits until any run it started
// has ended. False if the run did not end in time.
bool Press(CMainDlg& dialog, int id);
bool WaitUntilIdle(CMainDlg& dialog, int timeout_ms = 30000);

// How many points of a 5 x 5 grid inside `area` of the rendered dialog show
// the picture stretched over that area (each within one source pixel of
// where nearest sampling puts it).
int PointsShowingPicture(const QImage& rendered, const QRect& area, const QImage& picture);

// How many points of the same grid show the plain window background.
int PointsShowingBackground(const QImage& rendered, const QRect& area, QRgb background);

}  // namespace varnoka::ui::testing

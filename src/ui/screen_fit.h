// SPDX-License-Identifier: Apache-2.0
// Every window of the program opens inside the part of its screen that
// windows may use, title bar included, however large the screen's scale
// makes it.
#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

class QCoreApplication;
class QFont;
class QWidget;

namespace varnoka::ui {

// Room kept for a window manager's frame, which is not known before a window
// is first shown: a border each side and a title bar.
inline constexpr QMargins kAssumedFrame{4, 32, 4, 4};

// The screen area windows may use, of the screen `window` (or its parent)
// is on.
QRect AvailableGeometryOf(const QWidget* window);

// Shrinks `window` where it is larger than the available area less its
// frame, and moves it so that the frame lies inside that area.
void PlaceOnScreen(QWidget* window);

// Places every dialog and window of the application as it is shown, after
// it has worked out its own size.
void KeepWindowsOnScreen(QCoreApplication* app);

// `text` with places where a line may break added (zero-width spaces) after
// each "/" of any run of characters wider than `width` in `font`, and
// within such a run wherever it is still too wide, so that a long path wraps
// rather than being cut off. Shorter runs are left exactly as they are.
QString BreakableText(const QString& text, const QFont& font, int width);

}  // namespace varnoka::ui

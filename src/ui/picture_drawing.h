// SPDX-License-Identifier: Apache-2.0
// Drawing a Picture with the toolkit's painter: the whole picture, upright,
// stretched into a rectangle with the nearest pixel sampled, so a key image
// shows its own pixels and no blend of them.
#pragma once

#include <QImage>
#include <QPainter>
#include <string>

#include "image/picture.h"

namespace varnoka::ui {

// The picture upright (Picture rows run bottom-up), 32 bits a pixel; pixels
// of its transparent colour have alpha 0. A null image when none is held.
QImage ToQImage(const Picture& picture);

// Stretches the image into the rectangle cx x cy at (x, y) in the painter's
// logical coordinates. Returns false and draws nothing when there is no
// image, no painter, or cx or cy is 0.
bool DrawStretched(const QImage& image, QPainter* painter, int x, int y, int cx, int cy);

// The same for a picture, converting it first.
bool DrawStretched(const Picture& picture, QPainter* painter, int x, int y, int cx, int cy);

// Loads a JPEG the dialog shows (its banner) into `picture`, which keeps what
// it held when the file does not load: through the engine, which decodes it
// as it decodes a key image, or, in a build whose engine reads no JPEG (one
// without the picture libraries), through the toolkit's own reader, so that
// the banner does not depend on them. True when it loaded.
bool LoadShownJpeg(Picture& picture, const std::string& path);

}  // namespace varnoka::ui

// SPDX-License-Identifier: Apache-2.0
// Turning a picture file into the key: the steps both front ends share
// between "the user chose a file" and "this picture is the key".
#pragma once

#include <string>
#include <string_view>

#include "image/decoder.h"
#include "key/key_state.h"

namespace varnoka {

// Loads the picture with the decoder its extension names (compared exactly,
// so "JPG" is recognised by content) and widens it to 24 bits unless it is an
// 8-bit grey ramp. On failure `picture` is untouched. The result is the
// decoder's: ok (perhaps on an incomplete file), or why there is no picture,
// with the decoder's own detail and, for kOutOfMemory, the figures; a front
// end words it.
// The most pixels a key image may have: 256 megapixels, far beyond any
// camera's picture, and a bound on what a hostile file that declares a huge
// size can make a load cost. A larger one is refused (kTooLarge) before its
// pixels are asked for.
inline constexpr uint64_t kKeyPixelLimit = 256'000'000;

DecodeResult LoadKeyPicture(Picture& picture, const std::string& path,
                            LoadDiagnostics* diagnostics = nullptr);

// The same for a picture already in memory, for front ends that hold a file's
// bytes rather than a path (a browser's File): `name` stands in for the path
// and chooses the decoder by its extension as above.
DecodeResult LoadKeyPicture(Picture& picture, const uint8_t* data, size_t size,
                            std::string_view name, LoadDiagnostics* diagnostics = nullptr);

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// The picture the component-image decoders (JP2, JPC, PGX, PNM, Sun raster)
// all produce first: separate sample planes, each with its own precision. One
// converter turns it into a Picture, so these five share one set of pixel rules.
#pragma once

#include <cstdint>
#include <vector>

#include "image/decoder.h"

namespace varnoka {

struct ImageComponent {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t precision = 0;  // bits a sample, 1 to 31
  bool is_signed = false;
  // The sample value of full intensity: 2^precision - 1 for every format but
  // PNM, whose maxval may be any number up to 65535. For a signed component it
  // is counted after the samples are offset by 2^(precision - 1).
  uint32_t max_value = 0;
  // width * height samples, row by row, the file's top row first.
  std::vector<int32_t> samples;

  int32_t* Row(uint32_t y) { return samples.data() + static_cast<size_t>(y) * width; }
};

struct ComponentImage {
  std::vector<ImageComponent> components;

  // Appends a component of the given shape with its samples allocated (all
  // zero) and max_value = 2^precision - 1. Refuses a zero side, a size beyond
  // Picture::kMaxPixels or a precision outside 1..31 before allocating, so a
  // decoder calls it only after it has checked that its data holds the samples.
  DecodeResult AddComponent(uint32_t width, uint32_t height, uint32_t precision, bool is_signed);
};

// Refuses a zero side, or more pixels than the limit (never more than
// Picture::kMaxPixels), for decoders to check a declared size before anything
// else; AddComponent checks only Picture::kMaxPixels.
DecodeResult CheckPictureSize(uint64_t width, uint64_t height, uint64_t pixel_limit);

// The one conversion of the component-image decoders, in this order:
// 1. When the first component's precision is not 1, 4 or 8 bits (or its
//    samples do not span their precision, as PNM maxvals such as 100 do), every
//    component is scaled to 8 bits: an unsigned sample v of full intensity M
//    becomes (v * 255 + M / 2) / M in integer arithmetic (nearest, halves up),
//    samples clamped to 0..M first; a signed one is offset by 2^(precision - 1)
//    first.
// 2. Three or more components whose first three share width, height and
//    precision give a 24-bit picture whose red, green and blue are the low
//    8 bits of components 0, 1 and 2.
// 3. Otherwise the first component alone gives a 1-, 4- or 8-bit picture with
//    the grey ramp as its palette, its sample's low bits being the index.
// The image is consumed: step 1 rewrites its samples in place.
DecodeResult PictureFromComponents(ComponentImage& image, Picture& out);

}  // namespace varnoka

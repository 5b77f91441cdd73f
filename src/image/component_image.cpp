// SPDX-License-Identifier: Apache-2.0
#include "image/component_image.h"

#include <algorithm>
#include <new>

namespace varnoka {

DecodeResult CheckPictureSize(uint64_t width, uint64_t height, uint64_t pixel_limit) {
  if (width == 0 || height == 0) {
    return DecodeResult::Fail(DecodeStatus::kBadSize,
                              "Picture::Create : width and height must be greater than zero");
  }
  uint64_t pixels = 0;
  if (!CheckedImageBytes(width, height, 1, &pixels)) {
    return DecodeResult::Fail(DecodeStatus::kBadSize, "the picture's size overflows");
  }
  const uint64_t limit = std::min(pixel_limit, Picture::kMaxPixels);
  if (pixels > limit) return DecodeResult::TooLarge(pixels, limit);
  return DecodeResult::Ok();
}

DecodeResult ComponentImage::AddComponent(uint32_t width, uint32_t height, uint32_t precision,
                                          bool is_signed) {
  if (DecodeResult size = CheckPictureSize(width, height, Picture::kMaxPixels); !size.ok()) {
    return size;
  }
  if (precision < 1 || precision > 31) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "sample precision outside 1 to 31 bits");
  }
  ImageComponent component;
  component.width = width;
  component.height = height;
  component.precision = precision;
  component.is_signed = is_signed;
  component.max_value = (uint32_t{1} << precision) - 1;
  try {
    component.samples.assign(size_t{width} * height, 0);
    components.push_back(std::move(component));
  } catch (const std::bad_alloc&) {
    return DecodeResult::Fail(DecodeStatus::kOutOfMemory, "Picture::Create can't allocate memory");
  }
  return DecodeResult::Ok();
}

namespace {

bool KeepsItsSamples(const ImageComponent& c) {
  const bool ramp_precision = c.precision == 1 || c.precision == 4 || c.precision == 8;
  return ramp_precision && c.max_value == (uint32_t{1} << c.precision) - 1;
}

// Scales to 8 bits in place (the nearest level, halves up): a precision other
// than 1, 4 or 8 bits has no grey ramp of its own to index.
void ScaleTo8Bits(ImageComponent& c) {
  const int64_t offset = c.is_signed ? int64_t{1} << (c.precision - 1) : 0;
  const int64_t max = std::max<int64_t>(c.max_value, 1);
  for (int32_t& s : c.samples) {
    const int64_t v = std::clamp<int64_t>(int64_t{s} + offset, 0, max);
    s = static_cast<int32_t>((v * 255 + max / 2) / max);
  }
  c.precision = 8;
  c.is_signed = false;
  c.max_value = 255;
}

bool SameShape(const ImageComponent& a, const ImageComponent& b) {
  return a.width == b.width && a.height == b.height && a.precision == b.precision;
}

}  // namespace

DecodeResult PictureFromComponents(ComponentImage& image, Picture& out) {
  if (image.components.empty()) {
    return DecodeResult::Fail(DecodeStatus::kCorrupt, "image has no components");
  }
  for (const ImageComponent& c : image.components) {
    if (c.samples.size() != size_t{c.width} * c.height || c.precision < 1 || c.precision > 31) {
      return DecodeResult::Fail(DecodeStatus::kCorrupt, "component does not match its size");
    }
  }
  if (!KeepsItsSamples(image.components[0])) {
    for (ImageComponent& c : image.components) ScaleTo8Bits(c);
  }

  std::vector<ImageComponent>& comps = image.components;
  const ImageComponent& first = comps[0];
  const uint32_t width = first.width;
  const uint32_t height = first.height;
  if (comps.size() >= 3 && SameShape(first, comps[1]) && SameShape(first, comps[2])) {
    if (DecodeResult r = out.Create(width, height, 24); !r.ok()) return r;
    for (uint32_t y = 0; y < height; ++y) {
      const size_t from = size_t{y} * width;
      const int32_t* red = comps[0].samples.data() + from;
      const int32_t* green = comps[1].samples.data() + from;
      const int32_t* blue = comps[2].samples.data() + from;
      uint8_t* row = out.Row(height - 1 - y);
      for (uint32_t x = 0; x < width; ++x, row += 3) {
        row[0] = static_cast<uint8_t>(blue[x]);
        row[1] = static_cast<uint8_t>(green[x]);
        row[2] = static_cast<uint8_t>(red[x]);
      }
    }
    return DecodeResult::Ok();
  }

  const uint32_t bpp = first.precision;  // 1, 4 or 8 after step 1
  if (DecodeResult r = out.Create(width, height, bpp); !r.ok()) return r;
  out.SetGreyRamp();
  const auto index_mask = static_cast<int32_t>((uint32_t{1} << bpp) - 1);
  for (uint32_t y = 0; y < height; ++y) {
    const int32_t* grey = first.samples.data() + size_t{y} * width;
    uint8_t* row = out.Row(height - 1 - y);
    for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(grey[x] & index_mask);
  }
  return DecodeResult::Ok();
}

}  // namespace varnoka

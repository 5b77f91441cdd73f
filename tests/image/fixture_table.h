// Known-answer tables for the decoder tests (BMP, ICO, GIF, TGA, PCX, WBMP):
// a fixture under tests/data, its size and depth, and the colours at a few
// pixels, checked through the decoder itself and through both ways Load
// picks a decoder. Also the damage checks every decoder must survive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/decoder.h"
#include "image/image_format_code.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka::fixture_table {

// Red, green, blue: the order the tables are written in, which is not the
// byte order of RGBQUAD.
struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "rgb(" << +c.red << ", " << +c.green << ", " << +c.blue << ")";
  }
};

inline Rgb ToRgb(const RGBQUAD& q) {
  return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// (x, y) counts from the bottom-left pixel.
struct Probe {
  int64_t x;
  int64_t y;
  Rgb colour;
};

struct Fixture {
  const char* file;  // under tests/data
  uint32_t width;
  uint32_t height;
  uint32_t bpp;  // 1, 4 and 8 are palette pictures
  std::vector<Probe> probes;
  std::optional<Rgb> transparent = std::nullopt;
};

template <size_t N>
const Fixture& Find(const Fixture (&table)[N], std::string_view file) {
  for (const Fixture& f : table) {
    if (f.file == file) return f;
  }
  throw std::invalid_argument("no fixture " + std::string(file));
}

inline std::vector<uint8_t> FixtureBytes(const char* file) {
  return testing::ReadFileBytes(testing::TestDataPath(file));
}

inline void ExpectPicture(const Picture& p, const Fixture& f, const std::string& how) {
  SCOPED_TRACE(std::string(f.file) + " via " + how);
  ASSERT_TRUE(p.IsValid());
  EXPECT_EQ(p.GetWidth(), f.width);
  EXPECT_EQ(p.GetHeight(), f.height);
  EXPECT_EQ(p.GetBpp(), f.bpp);
  EXPECT_EQ(p.Palette().size(), f.bpp == 24 ? 0u : size_t{1} << f.bpp);
  for (const Probe& probe : f.probes) {
    EXPECT_EQ(ToRgb(p.GetPixelColor(probe.x, probe.y)), probe.colour)
        << "at " << probe.x << "," << probe.y;
  }
  ASSERT_EQ(p.GetTransparentColor().has_value(), f.transparent.has_value());
  if (f.transparent) {
    EXPECT_EQ(ToRgb(*p.GetTransparentColor()), *f.transparent);
  }
}

// The decoder alone, Load with the code the extension gives, and Load by
// content must all give the table's picture.
inline void ExpectFixtureDecodes(const Fixture& f, DecodeFunction decode) {
  const std::vector<uint8_t> bytes = FixtureBytes(f.file);
  Picture direct;
  const DecodeResult result = decode(DecodeInput{bytes.data(), bytes.size(), nullptr}, direct);
  ASSERT_TRUE(result.ok()) << f.file << ": " << result.message;
  ExpectPicture(direct, f, "decoder");

  const std::string path = testing::TestDataPath(f.file);
  const std::string extension = path.substr(path.rfind('.') + 1);
  Picture by_extension;
  ASSERT_TRUE(by_extension.Load(path, ImageFormatCodeForExtension(extension)))
      << f.file << ": " << by_extension.GetLastError();
  ExpectPicture(by_extension, f, "Load by extension");
  Picture by_content;
  ASSERT_TRUE(by_content.Load(path, ImageFormatCode::kByContent))
      << f.file << ": " << by_content.GetLastError();
  ExpectPicture(by_content, f, "Load by content");
}

// Every prefix of the file is decoded; those shorter than `must_fail_below`
// bytes must be refused. A prefix that is accepted must give a whole picture
// of the full size (the bytes it lacks are ones the decoder may do without).
inline void ExpectPrefixesHandled(const Fixture& f, DecodeFunction decode, size_t must_fail_below) {
  const std::vector<uint8_t> bytes = FixtureBytes(f.file);
  ASSERT_LE(must_fail_below, bytes.size());
  for (size_t n = 0; n < bytes.size(); ++n) {
    // A copy of exactly n bytes, so that reading past it is caught by the
    // sanitizers rather than landing in the rest of the file.
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
    Picture p;
    const DecodeResult r = decode(DecodeInput{prefix.data(), prefix.size(), nullptr}, p);
    if (n < must_fail_below) {
      EXPECT_FALSE(r.ok()) << f.file << " cut to " << n << " bytes";
    } else if (r.ok()) {
      EXPECT_EQ(p.GetWidth(), f.width) << f.file << " cut to " << n << " bytes";
      EXPECT_EQ(p.GetHeight(), f.height) << f.file << " cut to " << n << " bytes";
    }
  }
}

// Each byte of the file set to 0x00, 0xFF and its own complement in turn: the
// decoder returns (the sanitizer build checks it stays inside the data), and a
// picture it accepts is a valid one.
inline void ExpectByteDamageHandled(const Fixture& f, DecodeFunction decode) {
  const std::vector<uint8_t> bytes = FixtureBytes(f.file);
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<uint8_t> damaged = bytes;
      damaged[i] = variant == 0 ? 0x00 : variant == 1 ? 0xFF : static_cast<uint8_t>(~bytes[i]);
      Picture p;
      const DecodeResult r = decode(DecodeInput{damaged.data(), damaged.size(), nullptr}, p);
      if (r.ok()) {
        EXPECT_TRUE(p.IsValid()) << f.file << " byte " << i << " variant " << variant;
      }
    }
  }
}

}  // namespace varnoka::fixture_table

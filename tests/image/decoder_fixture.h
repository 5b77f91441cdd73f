// SPDX-License-Identifier: Apache-2.0
// Known-answer tables for the decoder tests: a fixture under tests/data, its
// shape and the colours at a few pixels, and the checks that run a decoder
// over it, over every cut of it and over damaged copies of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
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

namespace varnoka::testing {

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

constexpr Rgb Grey(uint8_t level) {
  return Rgb{level, level, level};
}

// (x, y) counts from the bottom-left pixel; outside the picture GetPixelColor's
// own rule gives the colour.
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
  bool grey;     // IsGrayScale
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

inline std::vector<uint8_t> FixtureBytes(const std::string& file) {
  return ReadFileBytes(TestDataPath(file));
}

inline DecodeResult DecodeBytes(DecodeFunction decode, const std::vector<uint8_t>& bytes,
                                Picture& out, LoadDiagnostics* diagnostics = nullptr) {
  return decode(DecodeInput{bytes.data(), bytes.size(), diagnostics}, out);
}

inline DecodeResult DecodeText(DecodeFunction decode, const std::string& text) {
  Picture out;
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  return DecodeBytes(decode, bytes, out);
}

// 32-bit big-endian words, then bytes: a header made up in a test.
inline std::vector<uint8_t> BigEndianWords(std::initializer_list<uint32_t> words,
                                           std::initializer_list<uint8_t> then = {}) {
  std::vector<uint8_t> bytes(4 * words.size());
  size_t at = 0;
  for (uint32_t word : words) PutU32BE(bytes, (at++) * 4, word);
  bytes.insert(bytes.end(), then);
  return bytes;
}

// One little-endian header field of a fixture set to a value, and the
// refusal the decoder must give the file then.
struct FieldPatch {
  const char* what;
  size_t at;
  int width;  // 1, 2 or 4 bytes
  uint32_t value;
  DecodeStatus status;
};

inline void ExpectFieldPatchesRefused(DecodeFunction decode, const std::string& file,
                                      const std::vector<FieldPatch>& patches) {
  const std::vector<uint8_t> good = FixtureBytes(file);
  for (const FieldPatch& c : patches) {
    std::vector<uint8_t> bytes = good;
    if (c.width == 1) {
      bytes[c.at] = static_cast<uint8_t>(c.value);
    } else if (c.width == 2) {
      PutU16(bytes, c.at, c.value);
    } else {
      PutU32(bytes, c.at, c.value);
    }
    Picture p;
    const DecodeResult r = DecodeBytes(decode, bytes, p);
    EXPECT_EQ(r.status, c.status) << file << ", " << c.what << ": " << r.detail;
  }
}

// Load finds the file's decoder both by its code and by content.
inline void ExpectLoadsByCodeAndContent(const std::string& file, ImageFormatCode code,
                                        const Probe& probe) {
  for (ImageFormatCode how : {code, ImageFormatCode::kByContent}) {
    Picture picture;
    ASSERT_EQ(picture.Load(TestDataPath(file), how).status, DecodeStatus::kOk) << file;
    EXPECT_EQ(ToRgb(picture.GetPixelColor(probe.x, probe.y)), probe.colour) << file;
  }
}

inline void ExpectProbes(const Picture& p, const std::vector<Probe>& probes) {
  for (const Probe& probe : probes) {
    EXPECT_EQ(ToRgb(p.GetPixelColor(probe.x, probe.y)), probe.colour)
        << "at " << probe.x << "," << probe.y;
  }
}

inline void ExpectPicture(const Picture& p, const Fixture& f, const std::string& how) {
  SCOPED_TRACE(std::string(f.file) + " via " + how);
  ASSERT_TRUE(p.IsValid());
  EXPECT_EQ(p.GetWidth(), f.width);
  EXPECT_EQ(p.GetHeight(), f.height);
  EXPECT_EQ(p.GetBpp(), f.bpp);
  EXPECT_EQ(p.IsGrayScale(), f.grey);
  EXPECT_EQ(p.Palette().size(), f.bpp == 24 ? 0u : size_t{1} << f.bpp);
  ExpectProbes(p, f.probes);
  ASSERT_EQ(p.GetTransparentColor().has_value(), f.transparent.has_value());
  if (f.transparent) {
    EXPECT_EQ(ToRgb(*p.GetTransparentColor()), *f.transparent);
  }
}

// The decoder alone gives the table's picture.
inline void ExpectFixture(DecodeFunction decode, const Fixture& f) {
  Picture direct;
  const DecodeResult result = DecodeBytes(decode, FixtureBytes(f.file), direct);
  ASSERT_TRUE(result.ok()) << f.file << ": " << result.detail;
  ExpectPicture(direct, f, "decoder");
}

// The decoder alone, Load with the code the extension gives, and Load by
// content must all give the table's picture.
inline void ExpectFixtureDecodes(const Fixture& f, DecodeFunction decode) {
  ExpectFixture(decode, f);
  const std::string path = TestDataPath(f.file);
  const std::string extension = path.substr(path.rfind('.') + 1);
  Picture by_extension;
  ASSERT_EQ(by_extension.Load(path, ImageFormatCodeForExtension(extension)).status,
            DecodeStatus::kOk)
      << f.file;
  ExpectPicture(by_extension, f, "Load by extension");
  Picture by_content;
  ASSERT_EQ(by_content.Load(path, ImageFormatCode::kByContent).status, DecodeStatus::kOk) << f.file;
  ExpectPicture(by_content, f, "Load by content");
}

// Every prefix of `whole` shorter than `fail_below` bytes must fail to
// decode and leave no picture behind.
inline void ExpectEveryCutFails(DecodeFunction decode, const std::vector<uint8_t>& whole,
                                size_t fail_below, const std::string& label) {
  for (size_t keep = 0; keep < fail_below; ++keep) {
    // A copy of exactly `keep` bytes, so that reading past it is caught by
    // the sanitizers rather than landing in the rest of the file.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep));
    Picture picture;
    EXPECT_FALSE(DecodeBytes(decode, cut, picture).ok()) << label << " cut to " << keep;
    EXPECT_FALSE(picture.IsValid());
  }
}

// Every prefix of the file is decoded; those shorter than `must_fail_below`
// bytes must be refused. A prefix that is accepted must give a whole picture
// of the full size (the bytes it lacks are ones the decoder may do without).
inline void ExpectPrefixesHandled(const Fixture& f, DecodeFunction decode, size_t must_fail_below) {
  const std::vector<uint8_t> bytes = FixtureBytes(f.file);
  ASSERT_LE(must_fail_below, bytes.size());
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    Picture p;
    const DecodeResult r = DecodeBytes(decode, prefix, p);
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
      if (DecodeBytes(decode, damaged, p).ok()) {
        EXPECT_TRUE(p.IsValid()) << f.file << " byte " << i << " variant " << variant;
      }
    }
  }
}

}  // namespace varnoka::testing

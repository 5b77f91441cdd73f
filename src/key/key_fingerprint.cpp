// SPDX-License-Identifier: Apache-2.0
#include "key/key_fingerprint.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "key/key_derivation.h"

namespace varnoka {
namespace {

// Changing anything the fingerprint covers changes this string, so that an
// old fingerprint never appears to match a new definition.
constexpr std::string_view kDomain = "Varnoka key fingerprint 1";

class Hasher {
 public:
  Hasher() { sha256_init(&context_); }

  void Bytes(const uint8_t* data, size_t size) { sha256_update(&context_, size, data); }
  void U32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Bytes(bytes, sizeof bytes);
  }
  void Table(const std::array<int32_t, 256>& table) {
    uint8_t bytes[256];
    for (size_t i = 0; i < table.size(); ++i) bytes[i] = static_cast<uint8_t>(table[i]);
    Bytes(bytes, sizeof bytes);
  }
  std::array<uint8_t, SHA256_DIGEST_SIZE> Digest() {
    std::array<uint8_t, SHA256_DIGEST_SIZE> digest;
    sha256_digest(&context_, digest.size(), digest.data());
    return digest;
  }

 private:
  sha256_ctx context_;
};

// Rows bottom first, each pixel as red, green, blue: the same bytes whatever
// form the picture is held in (24 bits, or the 8-bit grey ramp).
void HashPixels(Hasher& hasher, const DerivedKey& key) {
  const Picture& image = key.keyImage;
  const bool inside = key.width <= image.GetWidth() && key.height <= image.GetHeight();
  std::vector<uint8_t> row(size_t{key.width} * 3);
  for (uint32_t y = 0; y < key.height; ++y) {
    for (uint32_t x = 0; x < key.width; ++x) {
      const RGBQUAD c = inside ? image.PixelInside(x, y) : image.GetPixelColor(x, y);
      row[3 * size_t{x}] = c.rgbRed;
      row[3 * size_t{x} + 1] = c.rgbGreen;
      row[3 * size_t{x} + 2] = c.rgbBlue;
    }
    hasher.Bytes(row.data(), row.size());
  }
}

}  // namespace

std::optional<KeyFingerprint> FingerprintKey(const DerivedKey& key) {
  const KeyTables tables = ResetKey(key).tables;

  Hasher hasher;
  hasher.Bytes(reinterpret_cast<const uint8_t*>(kDomain.data()), kDomain.size());
  hasher.U32(key.width);
  hasher.U32(key.height);
  hasher.U32(key.sumRG);
  hasher.U32(key.sumBG);
  hasher.U32(key.seedSum);
  hasher.U32(static_cast<uint32_t>(key.BalanceOffset));
  hasher.Table(tables.TableA);
  hasher.Table(tables.TableB);
  hasher.Table(tables.TableC);
  HashPixels(hasher, key);

  const auto digest = hasher.Digest();
  KeyFingerprint fingerprint;
  std::copy_n(digest.begin(), fingerprint.size(), fingerprint.begin());
  return fingerprint;
}

}  // namespace varnoka

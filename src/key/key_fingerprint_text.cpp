// SPDX-License-Identifier: Apache-2.0
// The fingerprint's text, which every build has, so that a front end words
// a fingerprint the same way whether or not this build can make one.
#include <string_view>

#include "key/key_fingerprint.h"

namespace varnoka {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

}  // namespace

std::string FormatFingerprint(const KeyFingerprint& fingerprint) {
  // 80 bits make sixteen characters of five bits each.
  std::string text;
  uint32_t buffer = 0;
  int bits = 0;
  for (uint8_t byte : fingerprint) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      if (!text.empty() && text.size() % 5 == 4) text += '-';
      text += kAlphabet[(buffer >> bits) & 0x1F];
    }
  }
  return text;
}

}  // namespace varnoka

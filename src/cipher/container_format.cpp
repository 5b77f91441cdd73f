// SPDX-License-Identifier: Apache-2.0
#include "cipher/container_format.h"

#include <algorithm>

namespace varnoka {
namespace {

// The length of the well-formed UTF-8 character at the start of `bytes`
// (no overlong forms, surrogates or values past U+10FFFF), or 0 when none
// starts there or it does not end within `size` bytes.
size_t Utf8CharLength(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const uint8_t lead = bytes[0];
  if (lead < 0x80) return 1;
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (size < length || bytes[1] < low || bytes[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return 0;
  }
  return length;
}

// Windows-1252's characters for 0x80 to 0x9F; 0 where it has none, which
// leaves those bytes C1 controls.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One byte that is not part of a UTF-8 character, as Windows-1252.
void AppendWindows1252(std::string& out, uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    const char16_t c = kWindows1252High[byte - 0x80];
    if (c == 0) {
      out.push_back('_');
    } else {
      AppendUtf8(out, c);
    }
    return;
  }
  const bool unsafe = byte < 0x20 || byte == 0x7F || byte == '/';
  if (unsafe) {
    out.push_back('_');
  } else {
    AppendUtf8(out, byte);
  }
}

}  // namespace

std::string ExtensionOfName(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(name.substr(dot + 1));
}

std::array<uint8_t, kExtensionBlockSize> MakeExtensionBlock(std::string_view extension) {
  std::array<uint8_t, kExtensionBlockSize> block{};
  const auto* bytes = reinterpret_cast<const uint8_t*>(extension.data());
  size_t used = 0;
  while (used < extension.size() && bytes[used] != 0) {
    const size_t length =
        std::max<size_t>(1, Utf8CharLength(bytes + used, extension.size() - used));
    if (used + length > kStoredExtensionBytes) break;
    for (size_t i = 0; i < length; ++i) block[used + i] = bytes[used + i];
    used += length;
  }
  return block;
}

std::string StoredExtension(const std::array<uint8_t, kExtensionBlockSize>& block) {
  size_t size = 0;
  while (size < kStoredExtensionBytes && block[size] != 0) ++size;
  std::string text;
  for (size_t at = 0; at < size;) {
    const size_t length = Utf8CharLength(block.data() + at, size - at);
    if (length <= 1) {
      AppendWindows1252(text, block[at]);
      ++at;
      continue;
    }
    // U+0080 to U+009F, written in UTF-8, are C1 controls too.
    const bool c1_control = length == 2 && block[at] == 0xC2 && block[at + 1] <= 0x9F;
    if (c1_control) {
      text.push_back('_');
    } else {
      text.append(reinterpret_cast<const char*>(block.data() + at), length);
    }
    at += length;
  }
  return text;
}

std::string RestoredName(std::string_view base, std::string_view extension) {
  std::string name(base);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

}  // namespace varnoka

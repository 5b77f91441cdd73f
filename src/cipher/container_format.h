// SPDX-License-Identifier: Apache-2.0
// The ".ncr" container: an encrypted five-byte marker, an encrypted
// four-byte extension block, then the file in blocks of 256 bytes and one
// shorter final block. No magic number, length or checksum; docs/format.md
// has the whole layout and the naming rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnoka {

// Heads every container, encrypted; a key image that does not decrypt it back
// is the wrong key (or the file is damaged).
inline constexpr std::array<uint8_t, 5> kKeyCheckMarker = {'V', 'R', 'N', 'O', 'K'};
inline constexpr int kMarkerBlockSize = 5;
inline constexpr int kExtensionBlockSize = 4;
inline constexpr int kContainerHeaderSize = kMarkerBlockSize + kExtensionBlockSize;
inline constexpr int kDataBlockSize = 256;
// Bytes of the extension a container keeps; the block's last byte is zero.
inline constexpr int kStoredExtensionBytes = 3;

// The text after the last "." of a path's file name. A name whose only dot is
// its first character (".bashrc") has no extension, and neither has one
// ending in a dot.
std::string ExtensionOfName(std::string_view path);

// As many of the extension's first bytes as fit in three without cutting a
// UTF-8 character in half, zero-padded, then a zero byte. A byte that begins
// no valid UTF-8 character counts as a character of its own.
std::array<uint8_t, kExtensionBlockSize> MakeExtensionBlock(std::string_view extension);

// The stored extension as UTF-8: the block's first three bytes up to the
// first zero byte. Bytes that are not valid UTF-8 are read as Windows-1252
// (what the Windows program writes for an accented extension). The container
// is outside input, so controls (C0 and C1), DEL and "/" become "_": the
// result can never steer the output into another folder.
std::string StoredExtension(const std::array<uint8_t, kExtensionBlockSize>& block);

// The name a restored file gets: the chosen base, then "." and the stored
// extension when there is one.
std::string RestoredName(std::string_view base, std::string_view extension);

}  // namespace varnoka

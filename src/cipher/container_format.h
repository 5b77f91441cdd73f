// The ".ncr" container: an encrypted five-byte marker, an encrypted
// four-byte extension block, then the file in blocks of 256 bytes and one
// shorter final block. No magic number, length or checksum; docs/format.md
// has the whole layout.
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

// The first three bytes of the extension, zero-padded, then a zero byte.
std::array<uint8_t, kExtensionBlockSize> MakeExtensionBlock(std::string_view extension);

// The decrypted block's text up to its first zero byte (at most four bytes).
// The container is outside input: a byte that could change the output path (a
// slash or a control character) becomes '_', so the result is always a plain
// extension.
std::string StoredExtension(const std::array<uint8_t, kExtensionBlockSize>& block);

}  // namespace varnoka

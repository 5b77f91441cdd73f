#include "cipher/container_format.h"

namespace varnoka {

std::array<uint8_t, kExtensionBlockSize> MakeExtensionBlock(std::string_view extension) {
  std::array<uint8_t, kExtensionBlockSize> block{};
  for (size_t i = 0; i < 3 && i < extension.size(); ++i) {
    block[i] = static_cast<uint8_t>(extension[i]);
  }
  return block;
}

std::string StoredExtension(const std::array<uint8_t, kExtensionBlockSize>& block) {
  std::string ext;
  for (uint8_t b : block) {
    if (b == 0) break;
    const bool unsafe = b < 0x20 || b == 0x7F || b == '/';
    ext.push_back(unsafe ? '_' : static_cast<char>(b));
  }
  return ext;
}

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// A build without nettle has no SHA-256 and so no fingerprints.
#include "key/key_fingerprint.h"

namespace varnoka {

std::optional<KeyFingerprint> FingerprintKey(const DerivedKey&) {
  return std::nullopt;
}

}  // namespace varnoka

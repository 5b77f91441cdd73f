// SPDX-License-Identifier: Apache-2.0
// A short text that names a key without revealing it, so a user can tell
// whether a copied or backed-up picture still gives the key it gave before.
// Varnoka's own addition: no container stores it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "key/key_state.h"

namespace varnoka {

// 80 bits of a SHA-256 over everything the key is made of; see
// docs/format.md, "Key fingerprint".
using KeyFingerprint = std::array<uint8_t, 10>;

// Hashes what the key is made of as every encryption and decryption starts
// from it (after ResetKey): the size, the three sums, the balance offset, the
// three tables and the picture's pixels, which the keystream reads. Two
// pictures giving the same key give the same fingerprint. Nothing in a build
// without fingerprints (one without nettle, such as a cross build).
std::optional<KeyFingerprint> FingerprintKey(const DerivedKey& key);

// "7KQ2-M9ZD-X4TA-PL3E": four groups of four characters from the base-32
// alphabet without I, L, O and U, most significant bits first.
std::string FormatFingerprint(const KeyFingerprint& fingerprint);

}  // namespace varnoka

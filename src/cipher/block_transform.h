// SPDX-License-Identifier: Apache-2.0
// The block cipher: a keyed substitution of byte values, a keyed
// transposition of positions and a keystream mask, for blocks of 1 to 256
// bytes. Each block costs 256 + 2n key bytes and evolves the key tables, so
// both directions must transform the same blocks in the same order.
#pragma once

#include <cstdint>

#include "key/key_state.h"

namespace varnoka {

// in and out may not overlap; n is 1..256.
void EncryptBlock(KeyState& key, const uint8_t* in, int n, uint8_t* out);
void DecryptBlock(KeyState& key, const uint8_t* in, int n, uint8_t* out);

}  // namespace varnoka

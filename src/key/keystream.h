// SPDX-License-Identifier: Apache-2.0
// The keystream: UniformGenerator picks the pixels that fill BitPool, the
// run-time generator fills IndexPool with bit positions, and each key byte
// gathers eight BitPool bits at eight consecutive IndexPool positions.
#pragma once

#include <cstdint>

#include "key/key_state.h"

namespace varnoka {

void SeedUniformGenerator(KeystreamState& stream, int32_t a, int32_t b);
// A double in (0, 1); advances both generator states once.
double UniformGenerator(KeystreamState& stream);
void RefillIndexPool(KeystreamState& stream);
void RefillBitPool(KeyState& key);
// The same fill for a copy of the keystream: the picture and the stored
// values come from `key`, the state that moves is `stream`.
void RefillBitPool(const DerivedKey& key, KeystreamState& stream);
int NextKeyByte(KeyState& key);
inline uint8_t XorKeyByte(KeyState& key, int b) {
  return static_cast<uint8_t>((b & 0xFF) ^ NextKeyByte(key));
}

// The four starting calls, in the one order the format allows, from the
// sums of the key the run state was made from.
void StartKeystream(KeyState& key);

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// Reaching a keystream position without drawing every value before it. Both
// generators jump ahead: UniformGenerator's states are multiplicative
// congruential, so k steps are one multiplication by the k-th power of the
// multiplier, and the run-time generator is affine, so k steps are one affine
// map. Pool refills come at fixed counts (an IndexPool refill before every
// eighth BitPool fill, a BitPool fill every 100 values), so a position in the
// stream says how many of each lie before it.
#pragma once

#include <cstdint>

#include "key/key_state.h"

namespace varnoka {

// base^exponent mod modulus, for modulus below 2^32.
uint64_t PowMod(uint64_t base, uint64_t exponent, uint64_t modulus);

// `steps` calls of UniformGenerator, without their values.
void JumpUniformGenerator(KeystreamState& stream, uint64_t steps);

// `steps` calls of rand(), without their values.
void JumpRuntimeRandom(RuntimeRandom& generator, uint64_t steps);

// Leaves `stream` exactly as `count` calls of NextKeyByte would, reading only
// the pixels of the fill the position lies in. The picture and the stored
// values come from `key`.
void SkipKeyBytes(const DerivedKey& key, KeystreamState& stream, uint64_t count);

}  // namespace varnoka

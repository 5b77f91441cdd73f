// SPDX-License-Identifier: Apache-2.0
#include "key/keystream_jump.h"

#include "key/keystream.h"
#include "key/uniform_generator_constants.h"

namespace varnoka {
namespace {

constexpr uint64_t kValuesPerFill = kIndexPoolSize / 8;

// One step takes any 32-bit state s, negative or past the modulus, to
// multiplier * s mod modulus (Schrage's form is exact for all of them), so k
// steps take it to multiplier^k * s mod modulus.
int32_t JumpState(int32_t s, uint64_t multiplier, uint64_t modulus, uint64_t steps) {
  if (steps == 0) return s;
  int64_t r = s % static_cast<int64_t>(modulus);
  if (r < 0) r += static_cast<int64_t>(modulus);
  return static_cast<int32_t>(static_cast<uint64_t>(r) * PowMod(multiplier, steps, modulus) %
                              modulus);
}

}  // namespace

uint64_t PowMod(uint64_t base, uint64_t exponent, uint64_t modulus) {
  uint64_t result = 1 % modulus;
  base %= modulus;
  for (; exponent > 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

void JumpUniformGenerator(KeystreamState& stream, uint64_t steps) {
  stream.genState1 = JumpState(stream.genState1, kUniformMultiplier1, kUniformModulus1, steps);
  stream.genState2 = JumpState(stream.genState2, kUniformMultiplier2, kUniformModulus2, steps);
}

void JumpRuntimeRandom(RuntimeRandom& generator, uint64_t steps) {
  // The affine map of 2^j steps, squared up; state * a + c modulo 2^32.
  uint32_t a = RuntimeRandom::kMultiplier, c = RuntimeRandom::kIncrement;
  uint32_t state = generator.state();
  for (; steps > 0; steps >>= 1) {
    if (steps & 1) state = state * a + c;
    c = c * a + c;
    a *= a;
  }
  generator.set_state(state);
}

void SkipKeyBytes(const DerivedKey& key, KeystreamState& stream, uint64_t count) {
  const uint64_t left_in_fill = (kIndexPoolSize - stream.readPos) / 8;
  if (count <= left_in_fill) {
    stream.readPos += static_cast<uint32_t>(8 * count);
    return;
  }
  count -= left_in_fill;
  // The position lies in the fills-th fill from here; all fills before it are
  // skipped, that one is made.
  const uint64_t fills = (count + kValuesPerFill - 1) / kValuesPerFill;
  const uint64_t skipped = fills - 1;
  // Before the i-th fill from here (i = 1, 2, ...) the count of fills since
  // the last IndexPool refill is refillCount + i - 1; it is refilled first
  // when that count has reached 8, and every eighth fill after.
  const int64_t count_now = stream.refillCount;
  const uint64_t first_refill = count_now >= kFillsPerIndexPool
                                    ? 1
                                    : static_cast<uint64_t>(kFillsPerIndexPool + 1 - count_now);
  if (skipped >= first_refill) {
    const uint64_t refills = 1 + (skipped - first_refill) / kFillsPerIndexPool;
    const uint64_t last_refill = first_refill + kFillsPerIndexPool * (refills - 1);
    // Only the last refill's entries are still in the pool.
    JumpRuntimeRandom(stream.runtimeRandom, uint64_t{kIndexPoolSize} * (refills - 1));
    RefillIndexPool(stream);
    stream.refillCount = static_cast<int32_t>(skipped - last_refill + 1);
  } else {
    stream.refillCount = static_cast<int32_t>(count_now + static_cast<int64_t>(skipped));
  }
  JumpUniformGenerator(stream, 2 * kPixelsPerFill * skipped);
  RefillBitPool(key, stream);
  stream.readPos = static_cast<uint32_t>(8 * (count - kValuesPerFill * skipped));
}

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
#include "key/keystream.h"

#include "key/uniform_generator_constants.h"

namespace varnoka {
namespace {

// Schrage's form of (multiplier * s) mod modulus; for every 32-bit s the
// exact value fits 32 bits, and seeds are arbitrary wrapped sums.
template <uint64_t kMultiplier, uint64_t kModulus>
int32_t Step(int32_t s) {
  constexpr auto multiplier = static_cast<int64_t>(kMultiplier);
  constexpr auto modulus = static_cast<int64_t>(kModulus);
  constexpr int64_t quotient = modulus / multiplier;
  int64_t r = multiplier * s - (s / quotient) * modulus;
  if (r < 0) r += modulus;
  return static_cast<int32_t>(r);
}

}  // namespace

void SeedUniformGenerator(KeystreamState& stream, int32_t a, int32_t b) {
  stream.genState1 = a;
  stream.genState2 = b;
}

double UniformGenerator(KeystreamState& stream) {
  stream.genState1 = Step<kUniformMultiplier1, kUniformModulus1>(stream.genState1);
  stream.genState2 = Step<kUniformMultiplier2, kUniformModulus2>(stream.genState2);
  int32_t z = stream.genState1 - stream.genState2;
  if (z < 1) z += static_cast<int32_t>(kUniformModulus1 - 1);
  return z * kUniformScale;
}

void RefillIndexPool(KeystreamState& stream) {
  for (int16_t& entry : stream.IndexPool) {
    entry = static_cast<int16_t>(stream.runtimeRandom.rand() & 0xFF);
  }
  stream.refillCount = 0;
}

void RefillBitPool(KeyState& key) {
  RefillBitPool(key.key(), key);
}

void RefillBitPool(const DerivedKey& key, KeystreamState& stream) {
  if (stream.refillCount >= kFillsPerIndexPool) RefillIndexPool(stream);
  const uint8_t offset = static_cast<uint8_t>(key.BalanceOffset);
  for (int n = 0; n < kPixelsPerFill; ++n) {
    // x is always drawn before y.
    const double u = UniformGenerator(stream);
    const auto x = static_cast<uint32_t>(u * key.width);
    const double v = UniformGenerator(stream);
    const auto y = static_cast<uint32_t>(v * key.height);
    const RGBQUAD c = key.keyImage.GetPixelColor(x, y);
    stream.BitPool[3 * n] = static_cast<uint8_t>(c.rgbRed + offset);
    stream.BitPool[3 * n + 1] = static_cast<uint8_t>(c.rgbGreen + offset);
    stream.BitPool[3 * n + 2] = static_cast<uint8_t>(c.rgbBlue + offset);
  }
  stream.readPos = 0;
  ++stream.refillCount;
}

int NextKeyByte(KeyState& key) {
  // Refill before reading, so one value never mixes two fills.
  if (key.readPos >= kIndexPoolSize) RefillBitPool(key);
  int value = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = key.IndexPool[key.readPos + i];
    value |= ((key.BitPool[p >> 3] >> (p & 7)) & 1) << i;
  }
  key.readPos += 8;
  return value;
}

void StartKeystream(KeyState& key) {
  const DerivedKey& stored = key.key();
  SeedUniformGenerator(key, static_cast<int32_t>(stored.sumRG), static_cast<int32_t>(stored.sumBG));
  key.runtimeRandom.srand(stored.seedSum);
  RefillIndexPool(key);
  RefillBitPool(key);
}

}  // namespace varnoka

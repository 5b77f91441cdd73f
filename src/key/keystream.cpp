#include "key/keystream.h"

namespace varnoka {
namespace {

constexpr int64_t kModulus1 = 2147483563;
constexpr int64_t kModulus2 = 2147483399;
// The double nearest 4.656613e-10 (0x3E00000007510C0E), not 1 / kModulus1:
// the pixels chosen depend on this exact factor.
constexpr double kUniformScale = 4.656613e-10;

// Schrage's form of (multiplier * s) mod modulus; for every 32-bit s the
// exact value fits 32 bits, and seeds are arbitrary wrapped sums.
int32_t Step(int32_t s, int64_t multiplier, int64_t quotient, int64_t modulus) {
  int64_t r = multiplier * s - (s / quotient) * modulus;
  if (r < 0) r += modulus;
  return static_cast<int32_t>(r);
}

}  // namespace

void SeedUniformGenerator(KeyState& key, int32_t a, int32_t b) {
  key.genState1 = a;
  key.genState2 = b;
}

double UniformGenerator(KeyState& key) {
  key.genState1 = Step(key.genState1, 40014, 53668, kModulus1);
  key.genState2 = Step(key.genState2, 40692, 52774, kModulus2);
  int32_t z = key.genState1 - key.genState2;
  if (z < 1) z += static_cast<int32_t>(kModulus1 - 1);
  return z * kUniformScale;
}

void RefillIndexPool(KeyState& key) {
  for (int16_t& entry : key.IndexPool) {
    entry = static_cast<int16_t>(key.runtimeRandom.rand() & 0xFF);
  }
  key.refillCount = 0;
}

void RefillBitPool(KeyState& key) {
  if (key.refillCount >= kFillsPerIndexPool) RefillIndexPool(key);
  const uint8_t offset = static_cast<uint8_t>(key.BalanceOffset);
  for (int n = 0; n < kPixelsPerFill; ++n) {
    // x is always drawn before y.
    const double u = UniformGenerator(key);
    const auto x = static_cast<uint32_t>(u * key.width);
    const double v = UniformGenerator(key);
    const auto y = static_cast<uint32_t>(v * key.height);
    const RGBQUAD c = key.keyImage.GetPixelColor(x, y, false);
    key.BitPool[3 * n] = static_cast<uint8_t>(c.rgbRed + offset);
    key.BitPool[3 * n + 1] = static_cast<uint8_t>(c.rgbGreen + offset);
    key.BitPool[3 * n + 2] = static_cast<uint8_t>(c.rgbBlue + offset);
  }
  key.readPos = 0;
  ++key.refillCount;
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
  SeedUniformGenerator(key, static_cast<int32_t>(key.sumRG), static_cast<int32_t>(key.sumBG));
  key.runtimeRandom.srand(key.seedSum);
  RefillIndexPool(key);
  RefillBitPool(key);
}

}  // namespace varnoka

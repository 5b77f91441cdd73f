// SPDX-License-Identifier: Apache-2.0
// The inner loops of the bulk keystream, shared by the portable code and the
// kernels for particular processors. Only keystream_bulk*.cpp and their tests
// include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/picture.h"
#include "key/key_state.h"
#include "key/keystream_bulk.h"
#include "key/uniform_generator_constants.h"

namespace varnoka::keystream_kernels {

inline constexpr int kValuesPerFill = kIndexPoolSize / 8;  // 100
// Fills whose pixels are fetched ahead together: enough to hide the latency
// of a picture far larger than the caches.
inline constexpr int kFillBatch = 32;
inline constexpr int kDrawsPerFill = 2 * kPixelsPerFill;
inline constexpr int kMaxDraws = kFillBatch * kDrawsPerFill;

inline constexpr uint64_t kModulus1 = kUniformModulus1;
inline constexpr uint64_t kModulus2 = kUniformModulus2;

// Each IndexPool entry as the BitPool byte it reads and the bit within it.
// Padded so vector kernels may read a whole vector past the last entry.
struct IndexLanes {
  alignas(64) uint8_t byte[kIndexPoolSize + 64];
  alignas(64) uint8_t mask[kIndexPoolSize + 64];
};

// Jumps the bulk loops take instead of stepping: draw k of a batch is the
// state times power[k] (k + 1 steps ahead), and IndexPool entry k comes from
// the run-time generator's state times a[k] plus c[k] (k + 1 steps ahead).
struct JumpTables {
  alignas(64) uint32_t power1[kMaxDraws]{};
  alignas(64) uint32_t power2[kMaxDraws]{};
  alignas(64) uint32_t a[kIndexPoolSize]{};
  alignas(64) uint32_t c[kIndexPoolSize]{};

  static const JumpTables& Get();
};

// Computed by the compiler: no start-up cost, nothing shared to initialise.
constexpr JumpTables MakeJumpTables() {
  JumpTables t;
  uint64_t p1 = 1, p2 = 1;
  for (int k = 0; k < kMaxDraws; ++k) {
    p1 = p1 * kUniformMultiplier1 % kModulus1;
    p2 = p2 * kUniformMultiplier2 % kModulus2;
    t.power1[k] = static_cast<uint32_t>(p1);
    t.power2[k] = static_cast<uint32_t>(p2);
  }
  uint32_t a = 1, c = 0;
  for (int k = 0; k < kIndexPoolSize; ++k) {
    c = c * RuntimeRandom::kMultiplier + RuntimeRandom::kIncrement;
    a *= RuntimeRandom::kMultiplier;
    t.a[k] = a;
    t.c[k] = c;
  }
  return t;
}

// A state of UniformGenerator as the residue one step would reduce it to:
// any 32-bit state s continues exactly as s mod modulus (0..modulus-1).
inline uint32_t Residue(int32_t state, uint64_t modulus) {
  int64_t r = state % static_cast<int64_t>(modulus);
  return static_cast<uint32_t>(r < 0 ? r + static_cast<int64_t>(modulus) : r);
}

// The key image as the fills read it, when it is the size DeriveKey stored.
// Row y starts at pixels + y * stride; a pixel is 3 bytes (B, G, R) or one
// palette index.
struct PixelGrid {
  const uint8_t* pixels;
  size_t stride;
  size_t bytes;  // of the whole picture
  int pixel_bytes;
  const RGBQUAD* palette;
  uint8_t offset;  // the low 8 bits of BalanceOffset
};

struct Kernels {
  // RefillIndexPool, also writing the lanes.
  void (*refill_index_pool)(KeystreamState& stream, IndexLanes& lanes);
  // `draws` (even) coordinates of coming fills, x before y: UniformGenerator
  // times width or height, truncated. The states must be residues; they are
  // left after the last draw. `xy` has room for kMaxDraws + 16 values.
  void (*draw_coordinates)(KeystreamState& stream, double width, double height, uint32_t* xy,
                           int draws);
  // One BitPool fill: the 11 pixels at `xy` (x, y pairs), each component
  // plus the offset.
  void (*fill_bit_pool)(const PixelGrid& grid, const uint32_t* xy, uint8_t* bit_pool);
  // `values` key bytes from the current fill, starting at IndexPool entry
  // `first_entry` (a multiple of 8).
  void (*gather)(const uint8_t* bit_pool, const IndexLanes& lanes, int first_entry, int values,
                 uint8_t* out);
};

const Kernels& PortableKernels();
// The kernels of this processor for `kernel`; the portable ones where the
// build or the processor has none. Each processor family's file
// (keystream_bulk_x86.cpp, keystream_bulk_neon.cpp, keystream_bulk_wasm.cpp)
// defines these two.
const Kernels& KernelsFor(KeystreamKernel kernel);
// What this processor runs, as found at run time, slowest first.
std::vector<KeystreamKernel> DetectKernels();

}  // namespace varnoka::keystream_kernels

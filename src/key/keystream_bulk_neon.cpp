// SPDX-License-Identifier: Apache-2.0
// The bit gather of the bulk keystream with NEON, which every 64-bit Arm
// processor has. The other loops of the keystream stay portable: NEON has no
// 64-bit multiply for UniformGenerator's jumps, and the pixel reads are
// scattered.
#include "key/keystream_kernels.h"

#if defined(__aarch64__)

#include <arm_neon.h>

namespace varnoka::keystream_kernels {
namespace {

// Sixteen entries (two key bytes) at a time: a table lookup in the pool's
// 32 bytes gives each entry's BitPool byte, a test against the mask turns it
// into all ones or zero, and the bit weights 1, 2, 4, ... 128 summed over each
// run of eight entries make the key byte, entry 0 the least significant bit.
uint8x16_t KeyBytePairs(uint8x16x2_t pool, const IndexLanes& lanes, int entry) {
  static const uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bytes = vqtbl2q_u8(pool, vld1q_u8(lanes.byte + entry));
  return vandq_u8(vtstq_u8(bytes, vld1q_u8(lanes.mask + entry)), vld1q_u8(kWeights));
}

void GatherNeon(const uint8_t* bit_pool, const IndexLanes& lanes, int first_entry, int values,
                uint8_t* out) {
  const uint8x16x2_t pool = {vld1q_u8(bit_pool), vld1q_u8(bit_pool + 16)};
  for (int v = 0; v < values; v += 8) {
    const int e = first_entry + 8 * v;
    // Pairwise sums: runs of 2, then 4, then 8 entries; eight key bytes.
    const uint8x16_t twos =
        vpaddq_u8(KeyBytePairs(pool, lanes, e), KeyBytePairs(pool, lanes, e + 16));
    const uint8x16_t fours = vpaddq_u8(
        twos, vpaddq_u8(KeyBytePairs(pool, lanes, e + 32), KeyBytePairs(pool, lanes, e + 48)));
    const uint8x8_t eights = vget_low_u8(vpaddq_u8(fours, fours));
    // The lanes are padded, so the last step may look past the values asked
    // for and keep only those.
    if (v + 8 <= values) {
      vst1_u8(out + v, eights);
    } else {
      uint8_t last[8];
      vst1_u8(last, eights);
      for (int i = 0; v + i < values; ++i) out[v + i] = last[i];
    }
  }
}

}  // namespace

const Kernels& KernelsFor(KeystreamKernel kernel) {
  const Kernels& portable = PortableKernels();
  static const Kernels neon = {portable.refill_index_pool, portable.draw_coordinates,
                               portable.fill_bit_pool, &GatherNeon};
  return kernel == KeystreamKernel::kNeon ? neon : portable;
}

std::vector<KeystreamKernel> DetectKernels() {
  return {KeystreamKernel::kPortable, KeystreamKernel::kNeon};
}

}  // namespace varnoka::keystream_kernels

#endif

// SPDX-License-Identifier: Apache-2.0
// The substitution, transposition and mask of full blocks with NEON, which
// every 64-bit Arm processor has. The placements stay with the portable code:
// the lane search of the AVX2 kernel, four blocks to a NEON vector, takes 26
// instructions a placement where the portable search takes 17.
#include "cipher/fast_block_kernels.h"

#if defined(__aarch64__)

#include <arm_neon.h>

namespace varnoka::block_kernels {
namespace {

struct NeonTable {
  uint8x16x4_t quarter[4];
};

inline NeonTable LoadTable(const uint8_t* bytes) {
  return {{vld1q_u8_x4(bytes), vld1q_u8_x4(bytes + 64), vld1q_u8_x4(bytes + 128),
           vld1q_u8_x4(bytes + 192)}};
}

// table[index] for 16 indices: a lookup in the first 64 bytes, then three
// lookups that keep the byte found so far wherever the index, less the
// quarter's start, is 64 or more (which an index below the start also is,
// wrapped).
inline uint8x16_t Lookup(const NeonTable& t, uint8x16_t index) {
  uint8x16_t r = vqtbl4q_u8(t.quarter[0], index);
  r = vqtbx4q_u8(r, t.quarter[1], vsubq_u8(index, vdupq_n_u8(64)));
  r = vqtbx4q_u8(r, t.quarter[2], vsubq_u8(index, vdupq_n_u8(128)));
  return vqtbx4q_u8(r, t.quarter[3], vsubq_u8(index, vdupq_n_u8(192)));
}

void ApplyFullBlockNeon(CipherDirection direction, const uint8_t* substitution,
                        const uint8_t* transposition, const uint8_t* mask, uint8_t* data) {
  const bool encrypt = direction == CipherDirection::kEncrypt;
  // Decryption unmasks before it moves the bytes back.
  alignas(16) uint8_t in[256];
  for (int c = 0; c < 256; c += 16) {
    const uint8x16_t v = vld1q_u8(data + c);
    vst1q_u8(in + c, encrypt ? v : veorq_u8(v, vld1q_u8(mask + c)));
  }
  const NeonTable moved_from = LoadTable(in);
  const NeonTable substituted = LoadTable(substitution);
  for (int c = 0; c < 256; c += 16) {
    uint8x16_t out = Lookup(substituted, Lookup(moved_from, vld1q_u8(transposition + c)));
    if (encrypt) out = veorq_u8(out, vld1q_u8(mask + c));
    vst1q_u8(data + c, out);
  }
}

}  // namespace

GroupKernel BestGroupKernel() {
  return nullptr;
}

FullBlockApply BestFullBlockApply() {
  return &ApplyFullBlockNeon;
}

}  // namespace varnoka::block_kernels

#endif

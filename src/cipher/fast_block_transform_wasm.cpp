// SPDX-License-Identifier: Apache-2.0
// The substitution, transposition and mask of full blocks for WebAssembly,
// for the web edition. The placements stay with the portable code, whose
// interleaved chains of bit scans WebAssembly runs as they are.
//
// The lookups are made one byte at a time, in loops the compiler is told not
// to vectorise: WebAssembly has no vector lookup in a 256-byte table, and
// one made of sixteen swizzles (each finding the indices that lie in its
// 16-byte piece) measured slower under node than the portable code, a
// swizzle of a variable index being several instructions on x86-64.
#include "cipher/fast_block_kernels.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

namespace varnoka::block_kernels {
namespace {

void ApplyFullBlockWasm(CipherDirection direction, const uint8_t* substitution,
                        const uint8_t* transposition, const uint8_t* mask, uint8_t* data) {
  alignas(16) uint8_t in[256];
  if (direction == CipherDirection::kEncrypt) {
    for (int c = 0; c < 256; c += 16) wasm_v128_store(in + c, wasm_v128_load(data + c));
#pragma clang loop vectorize(disable) interleave(disable)
    for (int j = 0; j < 256; ++j) {
      data[j] = static_cast<uint8_t>(substitution[in[transposition[j]]] ^ mask[j]);
    }
  } else {
    // Decryption unmasks before it moves the bytes back.
    for (int c = 0; c < 256; c += 16) {
      wasm_v128_store(in + c, wasm_v128_xor(wasm_v128_load(data + c), wasm_v128_load(mask + c)));
    }
#pragma clang loop vectorize(disable) interleave(disable)
    for (int k = 0; k < 256; ++k) data[k] = substitution[in[transposition[k]]];
  }
}

}  // namespace

GroupKernel BestGroupKernel() {
  return nullptr;
}

FullBlockApply BestFullBlockApply() {
  return &ApplyFullBlockWasm;
}

}  // namespace varnoka::block_kernels

#endif

// SPDX-License-Identifier: Apache-2.0
// Kernels of the bulk keystream with WebAssembly's 128-bit SIMD, for the web
// edition. A module built with SIMD runs only where the engine has it, so
// there is nothing to choose at run time. The pixel reads of a fill stay
// portable: they are scattered, and WebAssembly has no gather.
#include "key/keystream_kernels.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

namespace varnoka::keystream_kernels {
namespace {

// RefillIndexPool as the affine jumps of the table, sixteen entries a step:
// entry k is byte 2 of a[k] * state + c[k].
void RefillIndexPoolWasm(KeystreamState& stream, IndexLanes& lanes) {
  static_assert(kIndexPoolSize % 16 == 0);
  const JumpTables& t = JumpTables::Get();
  const uint32_t s = stream.runtimeRandom.state();
  const v128_t state = wasm_i32x4_splat(static_cast<int32_t>(s));
  const v128_t low8 = wasm_i32x4_splat(0xFF);
  const v128_t low3 = wasm_i8x16_splat(7);
  const v128_t bits = wasm_u8x16_make(1, 2, 4, 8, 16, 32, 64, 128, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int k = 0; k < kIndexPoolSize; k += 16) {
    v128_t v[4];
    for (int q = 0; q < 4; ++q) {
      const v128_t next = wasm_i32x4_add(wasm_i32x4_mul(wasm_v128_load(t.a + k + 4 * q), state),
                                         wasm_v128_load(t.c + k + 4 * q));
      v[q] = wasm_v128_and(wasm_u32x4_shr(next, 16), low8);
    }
    // Every entry is 0..255, so the saturating narrowings keep it whole.
    const v128_t w0 = wasm_u16x8_narrow_i32x4(v[0], v[1]);
    const v128_t w1 = wasm_u16x8_narrow_i32x4(v[2], v[3]);
    wasm_v128_store(stream.IndexPool.data() + k, w0);
    wasm_v128_store(stream.IndexPool.data() + k + 8, w1);
    const v128_t p = wasm_u8x16_narrow_i16x8(w0, w1);
    wasm_v128_store(lanes.byte + k, wasm_u8x16_shr(p, 3));
    wasm_v128_store(lanes.mask + k, wasm_i8x16_swizzle(bits, wasm_v128_and(p, low3)));
  }
  stream.runtimeRandom.set_state(t.a[kIndexPoolSize - 1] * s + t.c[kIndexPoolSize - 1]);
  stream.refillCount = 0;
}

// 32-bit lanes 0 and 1 (Low) or 2 and 3 (High) of a and b multiplied into two
// 64-bit products. Written as the instruction itself: LLVM 14 makes the
// widening multiply of extended halves a 64-bit multiply, which V8 runs as
// three multiplies and five shifts and adds on a processor with no 64-bit
// vector multiply, where the widening one is a single multiply.
#define VARNOKA_WIDENING_MULTIPLY(name, instruction)                          \
  [[gnu::always_inline]] inline v128_t name(v128_t a, v128_t b) {             \
    v128_t product;                                                           \
    __asm__("local.get %1\n\tlocal.get %2\n\t" instruction "\n\tlocal.set %0" \
            : "=r"(product)                                                   \
            : "r"(a), "r"(b));                                                \
    return product;                                                           \
  }
VARNOKA_WIDENING_MULTIPLY(MultiplyLow, "i64x2.extmul_low_i32x4_u")
VARNOKA_WIDENING_MULTIPLY(MultiplyHigh, "i64x2.extmul_high_i32x4_u")
#undef VARNOKA_WIDENING_MULTIPLY

// Two products below 2^62 folded twice into 2^31 - c, by shifts and adds:
// each left below 2^31 + 2^17, in its lane's low 32 bits. `c` is in every
// 32-bit lane, `c_wide` in every 64-bit one. The high part of the first fold
// is below 2^31 and multiplied widening, that of the second below 2^9 (its
// product below 2^32) in place.
[[gnu::always_inline]] inline v128_t Fold(v128_t x, v128_t c, v128_t c_wide) {
  const v128_t low31 = wasm_i64x2_splat(0x7FFFFFFF);
  const v128_t high = wasm_u64x2_shr(x, 31);
  x = wasm_i64x2_add(wasm_v128_and(x, low31),
                     MultiplyLow(wasm_i32x4_shuffle(high, high, 0, 2, 0, 2), c));
  return wasm_i64x2_add(wasm_v128_and(x, low31), wasm_i32x4_mul(wasm_u64x2_shr(x, 31), c_wide));
}

// Four folded values (the low halves of the 64-bit lanes of `low` and `high`)
// less the modulus where they reach it: below 2^31 + 2^17, so that x - m is
// negative exactly when x < m.
[[gnu::always_inline]] inline v128_t Reduce(v128_t low, v128_t high, v128_t modulus) {
  const v128_t d = wasm_i32x4_sub(wasm_i32x4_shuffle(low, high, 0, 2, 4, 6), modulus);
  return wasm_i32x4_add(d, wasm_v128_and(wasm_i32x4_shr(d, 31), modulus));
}

// power[k] * state mod (2^31 - c) for draws k..k+3.
[[gnu::always_inline]] inline v128_t Jump(const uint32_t* power, v128_t state, v128_t c,
                                          v128_t c_wide, v128_t modulus) {
  const v128_t p = wasm_v128_load(power);
  return Reduce(Fold(MultiplyLow(p, state), c, c_wide), Fold(MultiplyHigh(p, state), c, c_wide),
                modulus);
}

// Four draws (two x, two y) a step, each straight from the first state: z to
// double, times the factor, times width or height, truncated, as the plain
// generator does. An odd pair at the end draws two more, from the table's
// next powers, into the room past `draws`.
void DrawCoordinatesWasm(KeystreamState& stream, double width, double height, uint32_t* xy,
                         int draws) {
  const JumpTables& t = JumpTables::Get();
  const uint32_t first1 = static_cast<uint32_t>(stream.genState1);
  const uint32_t first2 = static_cast<uint32_t>(stream.genState2);
  const v128_t s1 = wasm_i32x4_splat(static_cast<int32_t>(first1));
  const v128_t s2 = wasm_i32x4_splat(static_cast<int32_t>(first2));
  const v128_t c1 = wasm_i32x4_splat(kUniformShortfall1);
  const v128_t c2 = wasm_i32x4_splat(kUniformShortfall2);
  const v128_t c1_wide = wasm_i64x2_splat(kUniformShortfall1);
  const v128_t c2_wide = wasm_i64x2_splat(kUniformShortfall2);
  const v128_t m1 = wasm_i32x4_splat(kModulus1);
  const v128_t m2 = wasm_i32x4_splat(kModulus2);
  const v128_t one = wasm_i32x4_splat(1);
  const v128_t wrap = wasm_i32x4_splat(kModulus1 - 1);
  const v128_t scale = wasm_f64x2_splat(kUniformScale);
  const v128_t sides = wasm_f64x2_make(width, height);
  static_assert(kMaxDraws % 4 == 0, "the last step reads the powers of a whole step");
  for (int k = 0; k < draws; k += 4) {
    const v128_t a = Jump(t.power1 + k, s1, c1, c1_wide, m1);
    const v128_t b = Jump(t.power2 + k, s2, c2, c2_wide, m2);
    // a and b are below 2^31: z fits in 32 bits either side of 0.
    v128_t z = wasm_i32x4_sub(a, b);
    z = wasm_i32x4_add(z, wasm_v128_and(wasm_i32x4_lt(z, one), wrap));
    const v128_t first = wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(z), scale);
    const v128_t second =
        wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(z, z, 2, 3, 2, 3)), scale);
    wasm_v128_store(
        xy + k, wasm_i32x4_shuffle(wasm_u32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(first, sides)),
                                   wasm_u32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(second, sides)),
                                   0, 1, 4, 5));
  }
  stream.genState1 = static_cast<int32_t>(uint64_t{first1} * t.power1[draws - 1] % kModulus1);
  stream.genState2 = static_cast<int32_t>(uint64_t{first2} * t.power2[draws - 1] % kModulus2);
}

// Sixteen entries (two key bytes) at a time. A swizzle gives 0 for an index
// of 16 or more, so the lookup in the pool's first half finds only the
// entries below 16 and the lookup in the second half, at the index less 16
// (wrapped for those below), only the others: one OR joins them. A compare
// with the mask makes each entry's bit, and the bitmask gathers the bits in
// entry order.
void GatherWasm(const uint8_t* bit_pool, const IndexLanes& lanes, int first_entry, int values,
                uint8_t* out) {
  const v128_t low = wasm_v128_load(bit_pool);
  const v128_t high = wasm_v128_load(bit_pool + 16);
  const v128_t sixteen = wasm_i8x16_splat(16);
  for (int v = 0; v < values; v += 2) {
    const int e = first_entry + 8 * v;
    const v128_t index = wasm_v128_load(lanes.byte + e);
    const v128_t mask = wasm_v128_load(lanes.mask + e);
    const v128_t bytes = wasm_v128_or(wasm_i8x16_swizzle(low, index),
                                      wasm_i8x16_swizzle(high, wasm_i8x16_sub(index, sixteen)));
    const uint32_t set = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_and(bytes, mask), mask));
    out[v] = static_cast<uint8_t>(set);
    // The lanes are padded: the last step may look one value past those
    // asked for, and keeps only those.
    if (v + 1 < values) out[v + 1] = static_cast<uint8_t>(set >> 8);
  }
}

}  // namespace

const Kernels& KernelsFor(KeystreamKernel kernel) {
  const Kernels& portable = PortableKernels();
  static const Kernels wasm = {&RefillIndexPoolWasm, &DrawCoordinatesWasm, portable.fill_bit_pool,
                               &GatherWasm};
  return kernel == KeystreamKernel::kWasmSimd ? wasm : portable;
}

std::vector<KeystreamKernel> DetectKernels() {
  return {KeystreamKernel::kPortable, KeystreamKernel::kWasmSimd};
}

}  // namespace varnoka::keystream_kernels

#endif

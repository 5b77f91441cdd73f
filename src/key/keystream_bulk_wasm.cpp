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

// power * state mod (2^31 - c) in 64-bit lanes, by shifts and adds; `power`
// and `state` are 32-bit lanes, of which the low two are multiplied, and `c`
// is in every 32-bit lane. WebAssembly's 64-bit multiply is slow where the
// processor has none, so each product is one of 32-bit values: the high part
// of the first sum (below 2^31) widened, then that of the second (below 2^9,
// and its product below 2^32) in place.
[[gnu::always_inline]] inline v128_t MulMod(v128_t power, v128_t state, v128_t c, v128_t modulus) {
  const v128_t low31 = wasm_i64x2_splat(0x7FFFFFFF);
  const v128_t c_low = wasm_v128_and(c, wasm_i64x2_splat(0xFFFFFFFF));
  v128_t x = wasm_u64x2_extmul_low_u32x4(power, state);
  v128_t high = wasm_u64x2_shr(x, 31);
  x = wasm_i64x2_add(wasm_v128_and(x, low31),
                     wasm_u64x2_extmul_low_u32x4(wasm_i32x4_shuffle(high, high, 0, 2, 0, 2), c));
  x = wasm_i64x2_add(wasm_v128_and(x, low31), wasm_i32x4_mul(wasm_u64x2_shr(x, 31), c_low));
  return wasm_i64x2_sub(x, wasm_v128_and(wasm_i64x2_ge(x, modulus), modulus));
}

// Two draws (an x and a y) a step, each straight from the first state: z to
// double, times the factor, times width or height, truncated, as the plain
// generator does.
void DrawCoordinatesWasm(KeystreamState& stream, double width, double height, uint32_t* xy,
                         int draws) {
  const JumpTables& t = JumpTables::Get();
  const uint32_t first1 = static_cast<uint32_t>(stream.genState1);
  const uint32_t first2 = static_cast<uint32_t>(stream.genState2);
  const v128_t s1 = wasm_i32x4_splat(static_cast<int32_t>(first1));
  const v128_t s2 = wasm_i32x4_splat(static_cast<int32_t>(first2));
  const v128_t c1 = wasm_i32x4_splat(kUniformShortfall1);
  const v128_t c2 = wasm_i32x4_splat(kUniformShortfall2);
  const v128_t m1 = wasm_i64x2_splat(kModulus1);
  const v128_t m2 = wasm_i64x2_splat(kModulus2);
  const v128_t one = wasm_i64x2_splat(1);
  const v128_t wrap = wasm_i64x2_splat(kModulus1 - 1);
  const v128_t scale = wasm_f64x2_splat(kUniformScale);
  const v128_t sides = wasm_f64x2_make(width, height);
  for (int k = 0; k < draws; k += 2) {
    const v128_t a = MulMod(wasm_v128_load64_zero(t.power1 + k), s1, c1, m1);
    const v128_t b = MulMod(wasm_v128_load64_zero(t.power2 + k), s2, c2, m2);
    v128_t z = wasm_i64x2_sub(a, b);
    z = wasm_i64x2_add(z, wasm_v128_and(wasm_i64x2_lt(z, one), wrap));
    // z is 1..modulus - 1: its low 32 bits are the whole of it.
    const v128_t u =
        wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(z, z, 0, 2, 0, 2)), scale);
    wasm_v128_store64_lane(xy + k, wasm_u32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(u, sides)), 0);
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

// SPDX-License-Identifier: Apache-2.0
// The instruction sets the engine's vector kernels may use on this processor.
//
// Read through the C library's view of the processor rather than the
// compiler's: glibc lets a user or a benchmark turn features off from outside
// (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F,...), as its own string functions
// honour, so this machine can show what a processor without them gets, with
// no rebuild. docs/performance.md lists the setting for each level.
#pragma once

namespace varnoka {

// The x86-64 levels the kernels are written for, lowest first; on other
// processors only kPortable, kNeon or kWasmSimd.
enum class CpuLevel {
  kPortable,  // x86-64 baseline (SSE2), or a processor with no kernels of its own
  kSsse3,     // byte shuffles
  kAvx2,      // x86-64-v3: AVX2, BMI1/2, LZCNT, FMA, MOVBE
  kAvx512,    // x86-64-v4 and the byte permutes: AVX-512 F, BW, DQ, VL, CD, VBMI, VBMI2, VPOPCNTDQ
  kNeon,      // 64-bit Arm
  kWasmSimd,  // WebAssembly with 128-bit SIMD (the web edition)
};

struct CpuFeatures {
  bool ssse3 = false;
  bool x86_64_v3 = false;  // everything GCC's arch=x86-64-v3 assumes
  bool x86_64_v4 = false;  // everything GCC's arch=x86-64-v4 assumes
  // x86_64_v4 with the byte permutes and 64-bit population counts.
  bool avx512_bytes = false;
  bool neon = false;
  bool wasm_simd = false;
};

// What this processor offers and the C library lets the program use, read
// once.
const CpuFeatures& UsableCpuFeatures();

// The highest level UsableCpuFeatures() reaches.
CpuLevel UsableCpuLevel();

// "portable", "ssse3", "avx2", "avx512", "neon", "wasm-simd": for benchmarks
// and reports.
const char* CpuLevelName(CpuLevel level);

}  // namespace varnoka

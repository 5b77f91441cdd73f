// SPDX-License-Identifier: Apache-2.0
#include "platform/cpu_features.h"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#define VARNOKA_GLIBC_CPU_FEATURES 1
// The header is written for C: its functions return _Bool, which GCC's C++
// accepts and clang's does not.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

namespace varnoka {
namespace {

CpuFeatures Read() {
  CpuFeatures f;
#if defined(VARNOKA_GLIBC_CPU_FEATURES)
  // Each level asks for everything the compiler may use at that level, so a
  // feature turned off from outside turns off every level that needs it.
  f.ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
  f.x86_64_v3 = f.ssse3 && CPU_FEATURE_ACTIVE(SSE4_1) && CPU_FEATURE_ACTIVE(SSE4_2) &&
                CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(AVX) && CPU_FEATURE_ACTIVE(AVX2) &&
                CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(F16C) &&
                CPU_FEATURE_ACTIVE(FMA) && CPU_FEATURE_ACTIVE(LZCNT) && CPU_FEATURE_ACTIVE(MOVBE) &&
                CPU_FEATURE_ACTIVE(OSXSAVE);
  f.x86_64_v4 = f.x86_64_v3 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
                CPU_FEATURE_ACTIVE(AVX512CD) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
                CPU_FEATURE_ACTIVE(AVX512VL);
  f.avx512_bytes = f.x86_64_v4 && CPU_FEATURE_ACTIVE(AVX512_VBMI) &&
                   CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(AVX512_VPOPCNTDQ);
#elif defined(__x86_64__)
  // A C library without the interface (before glibc 2.33): the compiler's
  // view, which cannot be capped from outside.
  __builtin_cpu_init();
  f.ssse3 = __builtin_cpu_supports("ssse3");
  f.x86_64_v3 = __builtin_cpu_supports("x86-64-v3");
  f.x86_64_v4 = __builtin_cpu_supports("x86-64-v4");
  f.avx512_bytes = f.x86_64_v4 && __builtin_cpu_supports("avx512vbmi") &&
                   __builtin_cpu_supports("avx512vbmi2") &&
                   __builtin_cpu_supports("avx512vpopcntdq");
#elif defined(__aarch64__)
  // Advanced SIMD is part of every 64-bit Arm processor Debian supports.
  f.neon = true;
#elif defined(__wasm_simd128__)
  // A module built with SIMD does not load where it is missing: whatever
  // runs it has it.
  f.wasm_simd = true;
#endif
  return f;
}

}  // namespace

const CpuFeatures& UsableCpuFeatures() {
  static const CpuFeatures features = Read();
  return features;
}

CpuLevel UsableCpuLevel() {
  const CpuFeatures& f = UsableCpuFeatures();
  if (f.neon) return CpuLevel::kNeon;
  if (f.wasm_simd) return CpuLevel::kWasmSimd;
  if (f.avx512_bytes) return CpuLevel::kAvx512;
  if (f.x86_64_v3) return CpuLevel::kAvx2;
  if (f.ssse3) return CpuLevel::kSsse3;
  return CpuLevel::kPortable;
}

const char* CpuLevelName(CpuLevel level) {
  switch (level) {
    case CpuLevel::kSsse3:
      return "ssse3";
    case CpuLevel::kAvx2:
      return "avx2";
    case CpuLevel::kAvx512:
      return "avx512";
    case CpuLevel::kNeon:
      return "neon";
    case CpuLevel::kWasmSimd:
      return "wasm-simd";
    case CpuLevel::kPortable:
      break;
  }
  return "portable";
}

}  // namespace varnoka

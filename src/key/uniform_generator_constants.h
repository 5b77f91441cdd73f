// SPDX-License-Identifier: Apache-2.0
// The constants of UniformGenerator: two multiplicative congruential
// generators whose difference is scaled into (0, 1). The stepping code, the
// bulk kernels and the jumps all read them from here; a key depends on every
// one of them.
#pragma once

#include <cstdint>

namespace varnoka {

inline constexpr uint64_t kUniformModulus1 = 2147483563;  // 2^31 - 85
inline constexpr uint64_t kUniformModulus2 = 2147483399;  // 2^31 - 249
inline constexpr uint64_t kUniformMultiplier1 = 40014;
inline constexpr uint64_t kUniformMultiplier2 = 40692;
// What each modulus lacks of 2^31, for reductions by shifts and adds.
inline constexpr uint64_t kUniformShortfall1 = (uint64_t{1} << 31) - kUniformModulus1;
inline constexpr uint64_t kUniformShortfall2 = (uint64_t{1} << 31) - kUniformModulus2;
// The double nearest 4.656613e-10 (0x3E00000007510C0E), not 1 / kUniformModulus1:
// the pixels chosen depend on this exact factor.
inline constexpr double kUniformScale = 4.656613e-10;

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// Keyed permutations: one of the 256 byte values and one of a block's
// positions are built for every block, and building them evolves the tables.
#pragma once

#include <array>
#include <cstdint>

#include "key/key_state.h"

namespace varnoka {

inline constexpr int kMaxBlockSize = 256;
using Permutation = std::array<int32_t, kMaxBlockSize>;

// Entries 0..n-1 of P receive each of 0..n-1 once; X and Y are two of the key
// tables, in this order. Draws exactly n key bytes and changes entries
// 0..n-1 of X and Y.
void BuildPermutation(KeyState& key, std::array<int32_t, 256>& X, std::array<int32_t, 256>& Y,
                      int n, Permutation& P);

// Q[P[i]] = i for i < n.
void InvertPermutation(const Permutation& P, int n, Permutation& Q);

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// Vector kernels of the block transform for particular processors. Only the
// fast_block_transform*.cpp files include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/fast_block_transform.h"

namespace varnoka::block_kernels {

// Blocks a group kernel places side by side.
inline constexpr size_t kGroupBlocks = 16;

// Transforms `groups` groups of kGroupBlocks full blocks in place, exactly as
// TransformWithSlotArrays does.
using GroupKernel = void (*)(CipherDirection direction, const uint8_t* slot_arrays, uint8_t* data,
                             size_t groups);

// The kernel this processor runs, or null when it has none.
GroupKernel BestGroupKernel();

// Substitution, transposition and mask of one placed full block, in place,
// exactly as the portable ApplyBlock does; the placements themselves stay with
// the portable code.
using FullBlockApply = void (*)(CipherDirection direction, const uint8_t* substitution,
                                const uint8_t* transposition, const uint8_t* mask, uint8_t* data);

// The vector form this processor runs, or null when it has none.
FullBlockApply BestFullBlockApply();

}  // namespace varnoka::block_kernels

// SPDX-License-Identifier: Apache-2.0
// Key bytes in bulk. The keystream never depends on the data, so the bytes a
// whole stretch of a file needs can be made ahead, in one go: the pixels of
// the coming fills are fetched early, the generators jump instead of stepping
// and the bits of a fill are gathered with vector instructions where the
// processor has them. The bytes and the state left behind are exactly those of
// as many NextKeyByte calls; keystream.cpp stays the plain statement of the
// algorithm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "key/key_state.h"

namespace varnoka {

// The kernels of the bulk keystream; only kPortable exists on every
// processor. kWasmSimd is WebAssembly's 128-bit SIMD, for the web edition.
enum class KeystreamKernel { kPortable, kSsse3, kAvx2, kAvx512, kNeon, kWasmSimd };

// The fastest kernel this processor runs.
KeystreamKernel BestKeystreamKernel();
// Every kernel this processor runs, slowest first.
std::vector<KeystreamKernel> AvailableKeystreamKernels();

// Writes the next `count` key bytes to `out` and leaves `key` as `count` calls
// of NextKeyByte would.
void GenerateKeyBytes(KeyState& key, uint8_t* out, size_t count);
// The same for a copy of the keystream: the picture and the stored values come
// from `key`, the state that moves is `stream`.
void GenerateKeyBytes(const DerivedKey& key, KeystreamState& stream, uint8_t* out, size_t count,
                      KeystreamKernel kernel = BestKeystreamKernel());

}  // namespace varnoka

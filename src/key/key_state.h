// SPDX-License-Identifier: Apache-2.0
// The key record: the key image, what key derivation stored about it, the
// key tables and the keystream generators. Each field is part of the
// container format; see docs/format.md.
#pragma once

#include <array>
#include <cstdint>

#include "image/picture.h"
#include "key/runtime_random.h"

namespace varnoka {

struct KeyTables {
  std::array<int32_t, 256> TableA{};  // from red
  std::array<int32_t, 256> TableB{};  // from green
  std::array<int32_t, 256> TableC{};  // from blue

  friend bool operator==(const KeyTables&, const KeyTables&) = default;
};

inline constexpr int kIndexPoolSize = 800;
inline constexpr int kBitPoolSize = 33;
inline constexpr int kPixelsPerFill = 11;
// One IndexPool content serves this many BitPool fills.
inline constexpr int kFillsPerIndexPool = 8;

// The keystream's moving parts: the generators, the two pools and the read
// position. Apart from the picture and what DeriveKey stored, this is all a
// key byte depends on, so a copy of it can make key bytes on another thread.
struct KeystreamState {
  int32_t genState1 = 1;
  int32_t genState2 = 1;
  RuntimeRandom runtimeRandom;
  std::array<int16_t, kIndexPoolSize> IndexPool{};
  std::array<uint8_t, kBitPoolSize> BitPool{};
  uint32_t readPos = 0;
  int32_t refillCount = 0;
};

struct KeyState : KeystreamState {
  // The key image. Every scan reads it; it must stay the picture DeriveKey
  // last analysed for ResetKey to rebuild the same key.
  Picture keyImage;

  // Stored by DeriveKey.
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sumRG = 0;  // wraps; seeds genState1 as a signed value
  uint32_t sumBG = 0;  // wraps; seeds genState2 as a signed value
  uint32_t seedSum = 0;
  int32_t BalanceOffset = 0;  // 0..254, or -1 when no offset balances the bits

  KeyTables tables;
};

}  // namespace varnoka

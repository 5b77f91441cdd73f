// SPDX-License-Identifier: Apache-2.0
// The key. The design keeps it in one record, KeyState, that every
// operation resets and mutates; here it is two: a DerivedKey that DeriveKey
// makes from a picture and nothing changes afterwards, and a KeyState that
// ResetKey makes from it for one run and the run uses up. The field names are
// the design's. Each field is part of the container format; see
// docs/format.md.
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

enum class KeyVerdict {
  kAccepted,
  kPoorBalance,  // no offset balances the bits
  kPoorQuality,  // too few common colour values
};

// What a picture contributes to the key, as DeriveKey found it. Shared by
// every run and every thread that uses the key, never changed: a new picture
// makes a new DerivedKey.
struct DerivedKey {
  // Every fill of the keystream reads it.
  Picture keyImage;

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sumRG = 0;  // wraps; seeds genState1 as a signed value
  uint32_t sumBG = 0;  // wraps; seeds genState2 as a signed value
  uint32_t seedSum = 0;
  int32_t BalanceOffset = 0;  // 0..254, or -1 when no offset balances the bits

  // Each entry as the picture's counts make it, (sum of x + y + count) mod
  // 256, before a run replaces the entries that are 0 with key bytes: the
  // counting is done once, here, and never again per run.
  KeyTables tables;

  bool balanceOk = false;  // an offset brings the one-bits close to half
  bool qualityOk = false;  // every channel has enough common values

  // The balance verdict is checked first.
  KeyVerdict Verdict() const {
    if (!balanceOk) return KeyVerdict::kPoorBalance;
    if (!qualityOk) return KeyVerdict::kPoorQuality;
    return KeyVerdict::kAccepted;
  }
};

// One run's key: the keystream and the tables, which every block moves on,
// over the derived key they were made from. ResetKey makes one; nothing
// resets it again, a new run makes a new one.
struct KeyState : KeystreamState {
  explicit KeyState(const DerivedKey& derived) : key_(&derived) {}
  // A run state never outlives its key.
  explicit KeyState(const DerivedKey&&) = delete;

  const DerivedKey& key() const { return *key_; }

  KeyTables tables;

 private:
  const DerivedKey* key_;
};

}  // namespace varnoka

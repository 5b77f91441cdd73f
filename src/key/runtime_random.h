// SPDX-License-Identifier: Apache-2.0
// The run-time library generator that fills the index pool. It is the classic
// linear congruential generator of the original platform's C run-time, built
// here so that the same seed gives the same key on every OS and compiler.
#pragma once

#include <cstdint>

namespace varnoka {

class RuntimeRandom {
 public:
  static constexpr uint32_t kMultiplier = 214013;
  static constexpr uint32_t kIncrement = 2531011;

  void srand(uint32_t seed) { state_ = seed; }

  // 15 bits, 0..0x7FFF.
  int rand() {
    state_ = state_ * kMultiplier + kIncrement;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

  uint32_t state() const { return state_; }
  void set_state(uint32_t state) { state_ = state; }

 private:
  uint32_t state_ = 1;
};

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// How much memory a new picture may take, asked before its pixels are
// allocated: pixel memory is mapped lazily, so an allocation larger than the
// machine can give succeeds and the process is killed later, while a decoder
// fills it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnoka {

struct MemoryFacts {
  // Memory the system can give without taking it from others: available
  // RAM plus free swap.
  std::optional<uint64_t> free;
  // What this process's address-space and data-size limits still allow.
  std::optional<uint64_t> address_space_left;
  std::optional<uint64_t> data_left;
};

MemoryFacts ReadMemoryFacts();

// The least of the facts known; UINT64_MAX when none is.
uint64_t MemoryAvailable(const MemoryFacts& facts);

// MemAvailable plus SwapFree from the text of /proc/meminfo (kernels before
// 3.14 have no MemAvailable: MemFree, Buffers and Cached stand in for it).
std::optional<uint64_t> ParseMeminfo(std::string_view text);

}  // namespace varnoka

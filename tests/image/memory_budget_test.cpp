// SPDX-License-Identifier: Apache-2.0
#include "image/memory_budget.h"

#include <gtest/gtest.h>

#include <optional>

namespace varnoka {
namespace {

// Lines as /proc/meminfo writes them, values in KiB.
TEST(MemoryBudgetTest, ReadsWhatTheSystemCanGive) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<uint64_t> kib;
  };
  const Case cases[] = {
      {"available memory and free swap",
       "MemTotal:  100 kB\nMemFree:  10 kB\nMemAvailable:  50 kB\nBuffers:  1 kB\n"
       "Cached:  20 kB\nSwapTotal:  8 kB\nSwapFree:  4 kB\n",
       54},
      {"a kernel without MemAvailable",
       "MemTotal: 100 kB\nMemFree: 10 kB\nBuffers: 1 kB\nCached: 20 kB\nSwapFree: 4 kB\n", 35},
      {"no swap", "MemAvailable: 50 kB\n", 50},
      {"a longer name ending in the same words", "HugeMemAvailable: 99 kB\nMemAvailable: 50 kB\n",
       50},
      {"nothing it knows", "Committed_AS: 5 kB\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<uint64_t> bytes = ParseMeminfo(c.text);
    ASSERT_EQ(bytes.has_value(), c.kib.has_value());
    if (bytes) {
      EXPECT_EQ(*bytes, *c.kib * 1024);
    }
  }
}

TEST(MemoryBudgetTest, TheTightestKnownLimitCounts) {
  EXPECT_EQ(MemoryAvailable({100, 50, std::nullopt}), 50u);
  EXPECT_EQ(MemoryAvailable({100, std::nullopt, 70}), 70u);
  EXPECT_EQ(MemoryAvailable({std::nullopt, std::nullopt, std::nullopt}), UINT64_MAX);
  // This machine's own figures are read and are not nothing.
  const MemoryFacts here = ReadMemoryFacts();
  ASSERT_TRUE(here.free.has_value());
  EXPECT_GT(*here.free, 0u);
}

}  // namespace
}  // namespace varnoka

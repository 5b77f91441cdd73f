// SPDX-License-Identifier: Apache-2.0
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace varnoka {
namespace {

// The level a fresh process reports with GLIBC_TUNABLES set to `tunables`
// (read by the C library as the process starts, so it takes a new one).
std::string ProbeLevel(const std::string& tunables) {
  std::string command =
      "GLIBC_TUNABLES='" + tunables + "' " + VARNOKA_PROBE_EMULATOR " " + VARNOKA_CPU_LEVEL_PROBE;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot start the probe";
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  if (!read || status != 0) return "the probe failed";
  std::string level(line);
  while (!level.empty() && level.back() == '\n') level.pop_back();
  return level;
}

int Rank(const std::string& level) {
  for (CpuLevel l : {CpuLevel::kPortable, CpuLevel::kSsse3, CpuLevel::kAvx2, CpuLevel::kAvx512}) {
    if (level == CpuLevelName(l)) return static_cast<int>(l);
  }
  return -1;
}

// The settings docs/performance.md gives for measuring a lesser processor
// here: each must cap the kernels at its level, and leave a processor that
// has less where it is.
TEST(CpuFeaturesTest, AFeatureTurnedOffFromOutsideCapsTheLevel) {
  const std::string own = ProbeLevel("");
  ASSERT_EQ(own, CpuLevelName(UsableCpuLevel()));
  if (Rank(own) < 0) GTEST_SKIP() << "a " << own << " processor has no x86-64 levels to cap";
  const struct {
    const char* tunables;
    CpuLevel cap;
  } kCases[] = {
      {"glibc.cpu.hwcaps=-AVX512F", CpuLevel::kAvx2},
      {"glibc.cpu.hwcaps=-AVX512F,-AVX2", CpuLevel::kSsse3},
      {"glibc.cpu.hwcaps=-AVX512F,-AVX2,-SSSE3", CpuLevel::kPortable},
      // One feature of a level is enough to turn the level off. (glibc 2.36
      // lets the x86-64 levels' features be turned off, not AVX512_VBMI.)
      {"glibc.cpu.hwcaps=-AVX512BW", CpuLevel::kAvx2},
      {"glibc.cpu.hwcaps=-BMI2", CpuLevel::kSsse3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tunables);
    const int want = std::min(Rank(own), static_cast<int>(c.cap));
    EXPECT_EQ(Rank(ProbeLevel(c.tunables)), want);
  }
}

}  // namespace
}  // namespace varnoka

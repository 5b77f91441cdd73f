// SPDX-License-Identifier: Apache-2.0
#include "key/runtime_random.h"

#include <gtest/gtest.h>

namespace varnoka {
namespace {

// The first values the original platform's C run-time rand() gives after
// srand(1) and srand(0); containers can be exchanged with it only while these
// hold.
TEST(RuntimeRandomTest, MatchesTheOriginalPlatformsSequence) {
  struct Case {
    uint32_t seed;
    std::vector<int> values;
  };
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
      {0, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612}},
  };
  for (const Case& c : cases) {
    RuntimeRandom r;
    r.srand(c.seed);
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(r.rand(), c.values[i]) << "seed " << c.seed << " value " << i;
    }
  }
}

}  // namespace
}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
#include "cipher/permutation.h"

#include <gtest/gtest.h>

#include <numeric>

#include "key/keystream.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// A started keystream over a small noisy picture.
KeyState StartedKey() {
  static const DerivedKey stored = [] {
    DerivedKey k;
    k.keyImage = testing::MakeNoisyPicture(16, 16, 2);
    k.width = k.height = 16;
    k.sumRG = 99;
    k.sumBG = 7;
    k.seedSum = 1234;
    return k;
  }();
  KeyState key(stored);
  StartKeystream(key);
  return key;
}

std::array<int32_t, 256> Table(std::initializer_list<int32_t> head) {
  std::array<int32_t, 256> t{};
  std::copy(head.begin(), head.end(), t.begin());
  return t;
}

TEST(BuildPermutationTest, LinearProbingWithWrap) {
  struct Case {
    const char* name;
    int n;
    std::array<int32_t, 256> x, y;  // slots are (x ^ y) mod n
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"slots 0 2 0 0", 4, Table({0, 2, 0, 0}), Table({0, 0, 0, 0}), {0, 2, 1, 3}},
      {"slots 3 3 wrap", 4, Table({3, 3, 0, 1}), Table({0, 0, 0, 0}), {1, 2, 3, 0}},
      {"every slot 2", 5, Table({2, 7, 12, 2, 7}), Table({0, 0, 0, 0, 0}), {3, 4, 0, 1, 2}},
      {"x equals y", 6, Table({9, 8, 7, 6, 5, 4}), Table({9, 8, 7, 6, 5, 4}), {0, 1, 2, 3, 4, 5}},
      {"n = 1", 1, Table({200}), Table({13}), {0}},
  };
  for (const Case& c : cases) {
    KeyState key = StartedKey();
    auto x = c.x, y = c.y;
    Permutation p;
    BuildPermutation(key, x, y, c.n, p);
    EXPECT_EQ(std::vector<int32_t>(p.begin(), p.begin() + c.n), c.expected) << c.name;
  }
}

// The parity of X[k] + Y[k] before the change picks the table: odd changes Y,
// even changes X; one key byte is drawn per entry either way, and entries from
// n on are left alone.
TEST(BuildPermutationTest, EvolvesTheTablesByParity) {
  KeyState key = StartedKey();
  KeyState stream = key;
  std::array<int32_t, 256> x{}, y{};
  for (int i = 0; i < 256; ++i) {
    x[i] = (i * 37) & 0xFF;
    y[i] = (i * 11 + 5) & 0xFF;
  }
  const auto x0 = x, y0 = y;
  Permutation p;
  BuildPermutation(key, x, y, 10, p);
  for (int k = 0; k < 10; ++k) {
    const int u = NextKeyByte(stream);
    if ((x0[k] + y0[k]) % 2) {
      EXPECT_EQ(x[k], x0[k]) << k;
      EXPECT_EQ(y[k], y0[k] ^ u) << k;
    } else {
      EXPECT_EQ(x[k], x0[k] ^ u) << k;
      EXPECT_EQ(y[k], y0[k]) << k;
    }
  }
  for (int k = 10; k < 256; ++k) {
    EXPECT_EQ(x[k], x0[k]);
    EXPECT_EQ(y[k], y0[k]);
  }
  EXPECT_EQ(key.readPos, stream.readPos);
}

TEST(BuildPermutationTest, EverySizeGivesAPermutationAndItsInverse) {
  KeyState key = StartedKey();
  for (int n = 1; n <= 256; ++n) {
    Permutation p, q;
    BuildPermutation(key, key.tables.TableB, key.tables.TableC, n, p);
    std::vector<int32_t> sorted(p.begin(), p.begin() + n);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    ASSERT_EQ(sorted, identity) << n;
    InvertPermutation(p, n, q);
    for (int i = 0; i < n; ++i) ASSERT_EQ(q[p[i]], i);
  }
}

}  // namespace
}  // namespace varnoka

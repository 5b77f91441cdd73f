#include "key/keystream_bulk.h"

#include <gtest/gtest.h>

#include <random>

#include "key/key_derivation.h"
#include "key/keystream.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// Names the keystream fields in which two states differ; empty when none.
std::string StateDifference(const KeyState& a, const KeyState& b) {
  std::string d;
  if (a.genState1 != b.genState1) d += " genState1";
  if (a.genState2 != b.genState2) d += " genState2";
  if (a.runtimeRandom.state() != b.runtimeRandom.state()) d += " runtimeRandom";
  if (a.IndexPool != b.IndexPool) d += " IndexPool";
  if (a.BitPool != b.BitPool) d += " BitPool";
  if (a.readPos != b.readPos) d += " readPos";
  if (a.refillCount != b.refillCount) d += " refillCount";
  return d;
}

std::vector<GatherKernel> KernelsHere() {
  std::vector<GatherKernel> kernels = {GatherKernel::kPortable};
  if (BestGatherKernel() != GatherKernel::kPortable) kernels.push_back(GatherKernel::kSsse3);
  if (BestGatherKernel() >= GatherKernel::kAvx2) kernels.push_back(GatherKernel::kAvx2);
  if (BestGatherKernel() == GatherKernel::kAvx512) kernels.push_back(GatherKernel::kAvx512);
  return kernels;
}

// The bulk path against the plain one, on random pictures, offsets and
// request lengths that start and end anywhere within a fill and cross index
// pool refills.
TEST(KeystreamBulkTest, MatchesNextKeyByteExactly) {
  std::mt19937 gen(2026);
  for (GatherKernel kernel : KernelsHere()) {
    for (int trial = 0; trial < 6; ++trial) {
      KeyState plain;
      const uint32_t w = 1 + gen() % 300, h = 1 + gen() % 200;
      plain.keyImage = testing::MakeNoisyPicture(w, h, gen());
      if (trial == 5) {  // an 8-bit grey picture reads through its palette
        Picture grey;
        grey.Create(w, h, 8);
        grey.SetGreyRamp();
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) grey.Row(y)[x] = static_cast<uint8_t>(gen());
        plain.keyImage = std::move(grey);
      }
      plain.width = w;
      plain.height = h;
      plain.sumRG = gen();
      plain.sumBG = gen();
      plain.seedSum = gen();
      plain.BalanceOffset = static_cast<int32_t>(gen() % 256) - 1;
      StartKeystream(plain);
      KeyState bulk = plain;
      for (int request = 0; request < 40; ++request) {
        const size_t n = request % 7 == 0 ? gen() % 20000 : gen() % 300;
        std::vector<uint8_t> want(n), got(n);
        for (auto& b : want) b = static_cast<uint8_t>(NextKeyByte(plain));
        GenerateKeyBytes(bulk, got.data(), n, kernel);
        ASSERT_EQ(got, want) << "kernel " << static_cast<int>(kernel) << " trial " << trial
                             << " request " << request;
        ASSERT_EQ(StateDifference(bulk, plain), "") << "kernel " << static_cast<int>(kernel);
      }
    }
  }
}

// A picture that is not the size the key was derived from is read through the
// out-of-range rule, as the plain path does.
TEST(KeystreamBulkTest, PictureOfAnotherSizeReadsLikeThePlainPath) {
  KeyState plain;
  plain.keyImage = testing::MakeNoisyPicture(10, 10, 1);
  plain.width = 40;
  plain.height = 30;
  plain.sumRG = 5;
  StartKeystream(plain);
  KeyState bulk = plain;
  std::vector<uint8_t> want(5000), got(5000);
  for (auto& b : want) b = static_cast<uint8_t>(NextKeyByte(plain));
  GenerateKeyBytes(bulk, got.data(), got.size());
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace varnoka

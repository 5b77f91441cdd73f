#include "cipher/block_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "cipher/block_transform.h"
#include "key/key_derivation.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

KeyState RandomKey(std::mt19937& gen) {
  KeyState key;
  key.keyImage = testing::MakeNoisyPicture(20 + gen() % 400, 20 + gen() % 300, gen());
  int balanceOk, qualityOk;
  DeriveKey(key, balanceOk, qualityOk);
  ResetKey(key, qualityOk);
  return key;
}

// Block lengths as a container has them (5, 4, then 256s and a final short
// block) and also arbitrary ones.
std::vector<int> BlockLengths(std::mt19937& gen, size_t blocks) {
  std::vector<int> lengths = {5, 4};
  for (size_t i = 0; i < blocks; ++i) lengths.push_back(gen() % 5 == 0 ? 1 + gen() % 256 : 256);
  return lengths;
}

// The fast path against EncryptBlock/DecryptBlock, with the key bytes made on
// this thread and ahead on a second one.
TEST(BlockStreamTest, MatchesThePlainBlockCipher) {
  std::mt19937 gen(77);
  for (int trial = 0; trial < 6; ++trial) {
    const bool ahead = trial % 2 == 1;
    KeyState plain = RandomKey(gen);
    const auto lengths = BlockLengths(gen, ahead ? 6000 : 300);
    for (auto direction : {BlockStream::Direction::kEncrypt, BlockStream::Direction::kDecrypt}) {
      KeyState reference = plain;
      KeyState fast = plain;
      {
        BlockStream stream(fast, direction);
        if (ahead) stream.RunAhead();
        for (size_t b = 0; b < lengths.size(); ++b) {
          const int n = lengths[b];
          const auto in = testing::PatternBytes(n, static_cast<uint32_t>(b));
          std::vector<uint8_t> want(n), got(n);
          if (direction == BlockStream::Direction::kEncrypt) {
            EncryptBlock(reference, in.data(), n, want.data());
          } else {
            DecryptBlock(reference, in.data(), n, want.data());
          }
          stream.Block(in.data(), n, got.data());
          ASSERT_EQ(got, want) << "trial " << trial << " block " << b << " of " << n;
        }
      }
      EXPECT_EQ(fast.tables, reference.tables);
    }
  }
}

TEST(BlockStreamTest, BlocksSplitsIntoFullBlocksAndAShortOne) {
  std::mt19937 gen(5);
  KeyState a = RandomKey(gen);
  KeyState b = a;
  const auto in = testing::PatternBytes(256 * 3 + 17, 1);
  std::vector<uint8_t> whole(in.size()), pieces(in.size());
  BlockStream(a, BlockStream::Direction::kEncrypt).Blocks(in.data(), in.size(), whole.data());
  BlockStream stream(b, BlockStream::Direction::kEncrypt);
  for (size_t pos = 0; pos < in.size(); pos += 256) {
    const int n = static_cast<int>(std::min<size_t>(256, in.size() - pos));
    stream.Block(in.data() + pos, n, pieces.data() + pos);
  }
  EXPECT_EQ(whole, pieces);
}

}  // namespace
}  // namespace varnoka

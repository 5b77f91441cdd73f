// SPDX-License-Identifier: Apache-2.0
#include "cipher/block_pipeline.h"

#include <gtest/gtest.h>

#include "cipher/block_transform.h"
#include "cipher/container_format.h"
#include "cipher/file_drivers.h"
#include "key/key_derivation.h"
#include "support/accepted_key.h"
#include "support/faulty_file_system.h"
#include "support/recording_services.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

constexpr size_t kBatch = 512 * 256;  // the data of one batch

KeyState NoisyKey(uint32_t seed) {
  return testing::AcceptedNoisyKey(90, 70, seed);
}

// The container as the plain block cipher writes it, block after block, and
// the key as it leaves it.
std::vector<uint8_t> PlainPathContainer(KeyState& key, const std::vector<uint8_t>& plain,
                                        const std::string& extension) {
  int qualityOk;
  ResetKey(key, qualityOk);
  std::vector<uint8_t> sealed(kContainerHeaderSize + plain.size());
  EncryptBlock(key, kKeyCheckMarker.data(), kMarkerBlockSize, sealed.data());
  const auto block = MakeExtensionBlock(extension);
  EncryptBlock(key, block.data(), kExtensionBlockSize, sealed.data() + kMarkerBlockSize);
  for (size_t pos = 0; pos < plain.size(); pos += 256) {
    const int n = static_cast<int>(std::min<size_t>(256, plain.size() - pos));
    EncryptBlock(key, plain.data() + pos, n, sealed.data() + kContainerHeaderSize + pos);
  }
  return sealed;
}

// Every thread count writes the plain path's container and restores the
// plain file from it, for lengths on both sides of block and batch
// boundaries, from files of known size and from inputs of unknown size that
// arrive in short pieces. An encryption leaves the key where the plain path
// leaves it.
TEST(BlockPipelineTest, EveryThreadCountWritesThePlainPathsContainer) {
  const size_t lengths[] = {
      0, 1, 257, kBatch - 1, kBatch, kBatch + 1, 3 * kBatch + 256 * 5 + 3, 9 * kBatch + 1};
  const KeyState key = NoisyKey(5);
  testing::TempDir dir;
  for (size_t length : lengths) {
    const std::vector<uint8_t> plain = testing::PatternBytes(length, static_cast<uint32_t>(length));
    KeyState reference = key;
    const std::vector<uint8_t> want = PlainPathContainer(reference, plain, "bin");
    testing::WriteFileBytes(dir.File("plain.bin"), plain);
    testing::WriteFileBytes(dir.File("want.ncr"), want);
    for (bool like_a_pipe : {false, true}) {
      for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << length << " bytes, " << threads << " threads"
                                          << (like_a_pipe ? ", short reads of unknown size" : ""));
        testing::FaultyFileSystem files;
        if (like_a_pipe) {
          files.longest_read = 10007;
          files.hide_size = true;
        }
        KeyState run = key;
        testing::RecordingServices enc;
        enc.may_replace = true;
        enc.destinations.push_back(dir.File("got.ncr"));
        ASSERT_EQ(EncryptFile(run, enc, dir.File("plain.bin"), "bin", files, {.threads = threads}),
                  DriverOutcome::kSucceeded);
        EXPECT_EQ(testing::ReadFileBytes(dir.File("got.ncr")), want);
        EXPECT_EQ(run.tables, reference.tables);
        EXPECT_EQ(testing::KeystreamDifference(run, reference), "");

        testing::RecordingServices dec;
        dec.may_replace = true;
        dec.destinations.push_back(dir.File("back"));
        ASSERT_EQ(DecryptFile(run, dec, dir.File("want.ncr"), files, {.threads = threads}),
                  DriverOutcome::kSucceeded);
        EXPECT_EQ(testing::ReadFileBytes(dir.File("back.bin")), plain);
      }
    }
  }
}

}  // namespace
}  // namespace varnoka

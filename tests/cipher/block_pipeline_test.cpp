// SPDX-License-Identifier: Apache-2.0
#include "cipher/block_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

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

// Bytes in memory, handed out in pieces of at most `longest_read`, with or
// without a size known ahead, as a pipe would give them.
class MemoryInput final : public InputFile {
 public:
  MemoryInput(const std::vector<uint8_t>& bytes, size_t longest_read, bool size_known)
      : bytes_(bytes), longest_read_(longest_read), size_known_(size_known) {}
  long Read(uint8_t* buffer, size_t capacity) override {
    const size_t n = std::min({capacity, longest_read_, bytes_.size() - pos_});
    std::copy_n(bytes_.begin() + static_cast<long>(pos_), n, buffer);
    pos_ += n;
    return static_cast<long>(n);
  }
  std::optional<uint64_t> Size() const override {
    return size_known_ ? std::optional<uint64_t>(bytes_.size()) : std::nullopt;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t longest_read_;
  bool size_known_;
  size_t pos_ = 0;
};

class MemoryOutput final : public OutputFile {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  bool Commit(bool) override { return true; }
  FileError Error() const override { return {}; }

  std::vector<uint8_t> bytes;
};

// The container as the plain block cipher writes it, block after block, from
// `key` fresh from ResetKey, which it leaves as the blocks leave it.
std::vector<uint8_t> PlainPathContainer(KeyState& key, const std::vector<uint8_t>& plain,
                                        const std::string& extension) {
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
// boundaries, from inputs of known size and from inputs of unknown size that
// arrive in short pieces. The pipeline leaves the run state where the plain
// path leaves it: the serial stage ran the tables through every block in
// order, and the keystream stands past the last key byte.
TEST(BlockPipelineTest, EveryThreadCountWritesThePlainPathsContainer) {
  const size_t lengths[] = {
      0, 1, 257, kBatch - 1, kBatch, kBatch + 1, 3 * kBatch + 256 * 5 + 3, 9 * kBatch + 1};
  const auto key = testing::AcceptedNoisyKey(90, 70, 5);
  for (size_t length : lengths) {
    const std::vector<uint8_t> plain = testing::PatternBytes(length, static_cast<uint32_t>(length));
    KeyState reference = ResetKey(*key);
    const std::vector<uint8_t> want = PlainPathContainer(reference, plain, "bin");
    const std::vector<uint8_t> want_data(want.begin() + kContainerHeaderSize, want.end());
    for (bool like_a_pipe : {false, true}) {
      for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << length << " bytes, " << threads << " threads"
                                          << (like_a_pipe ? ", short reads of unknown size" : ""));
        const size_t longest_read = like_a_pipe ? 10007 : SIZE_MAX;
        BlockPipeline enc(ResetKey(*key), CipherDirection::kEncrypt, threads);
        uint8_t header[kContainerHeaderSize];
        enc.Block(kKeyCheckMarker.data(), kMarkerBlockSize, header);
        const auto extension = MakeExtensionBlock("bin");
        enc.Block(extension.data(), kExtensionBlockSize, header + kMarkerBlockSize);
        EXPECT_TRUE(std::equal(header, header + kContainerHeaderSize, want.begin()));
        MemoryInput in(plain, longest_read, !like_a_pipe);
        MemoryOutput out;
        ASSERT_EQ(enc.Run(in, out, like_a_pipe ? 0 : length, [](uint64_t) { return true; }),
                  BlockPipeline::End::kDone);
        EXPECT_EQ(out.bytes, want_data);
        const KeyState left = enc.State();
        EXPECT_EQ(left.tables, reference.tables);
        EXPECT_EQ(testing::KeystreamDifference(left, reference), "");

        KeyState opened = ResetKey(*key);
        uint8_t marker[kMarkerBlockSize];
        DecryptBlock(opened, want.data(), kMarkerBlockSize, marker);
        BlockPipeline dec(std::move(opened), CipherDirection::kDecrypt, threads);
        uint8_t stored[kExtensionBlockSize];
        dec.Block(want.data() + kMarkerBlockSize, kExtensionBlockSize, stored);
        EXPECT_TRUE(std::equal(stored, stored + kExtensionBlockSize, extension.begin()));
        MemoryInput sealed(want_data, longest_read, !like_a_pipe);
        MemoryOutput back;
        ASSERT_EQ(dec.Run(sealed, back, like_a_pipe ? 0 : length, [](uint64_t) { return true; }),
                  BlockPipeline::End::kDone);
        EXPECT_EQ(back.bytes, plain);
        EXPECT_EQ(dec.State().tables, reference.tables);
      }
    }
  }
}

// The drivers over the pipeline, through the file layer: a run's threads
// never change the container.
TEST(BlockPipelineTest, TheDriversWriteThePlainPathsContainerWithAnyThreadCount) {
  const auto key = testing::AcceptedNoisyKey(90, 70, 6);
  testing::TempDir dir;
  const std::vector<uint8_t> plain = testing::PatternBytes(3 * kBatch + 77, 3);
  KeyState reference = ResetKey(*key);
  const std::vector<uint8_t> want = PlainPathContainer(reference, plain, "bin");
  testing::WriteFileBytes(dir.File("plain.bin"), plain);
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    testing::FaultyFileSystem files;
    testing::RecordingServices enc;
    enc.may_replace = true;
    enc.destinations.push_back(dir.File("got.ncr"));
    ASSERT_EQ(EncryptFile(*key, enc, dir.File("plain.bin"), "bin", files, {.threads = threads}),
              DriverOutcome::kSucceeded);
    EXPECT_EQ(testing::ReadFileBytes(dir.File("got.ncr")), want);
    testing::RecordingServices dec;
    dec.may_replace = true;
    dec.destinations.push_back(dir.File("back"));
    ASSERT_EQ(DecryptFile(*key, dec, dir.File("got.ncr"), files, {.threads = threads}),
              DriverOutcome::kSucceeded);
    EXPECT_EQ(testing::ReadFileBytes(dir.File("back.bin")), plain);
  }
}

}  // namespace
}  // namespace varnoka

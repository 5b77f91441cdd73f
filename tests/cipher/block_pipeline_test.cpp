// SPDX-License-Identifier: Apache-2.0
#include "cipher/block_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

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
// without a size known ahead, as a pipe would give them; or, `positioned`,
// read at any place as a regular file is.
class MemoryInput final : public InputFile {
 public:
  MemoryInput(const std::vector<uint8_t>& bytes, size_t longest_read, bool size_known,
              bool positioned = false)
      : bytes_(bytes),
        longest_read_(longest_read),
        size_known_(size_known),
        positioned_(positioned) {}
  long Read(uint8_t* buffer, size_t capacity) override {
    const size_t n = std::min({capacity, longest_read_, bytes_.size() - pos_});
    std::copy_n(bytes_.begin() + static_cast<long>(pos_), n, buffer);
    pos_ += n;
    return static_cast<long>(n);
  }
  std::optional<uint64_t> Size() const override {
    return size_known_ ? std::optional<uint64_t>(bytes_.size()) : std::nullopt;
  }
  std::optional<uint64_t> Remaining() const override {
    return positioned_ ? std::optional<uint64_t>(bytes_.size() - pos_) : std::nullopt;
  }
  bool ReadAt(uint8_t* buffer, size_t size, uint64_t offset) override {
    if (offset == fail_at) return false;
    EXPECT_LE(pos_ + offset + size, bytes_.size());
    std::copy_n(bytes_.begin() + static_cast<long>(pos_ + offset), size, buffer);
    return true;
  }

  uint64_t fail_at = UINT64_MAX;  // the one place where ReadAt fails, as a bad sector

 private:
  const std::vector<uint8_t>& bytes_;
  size_t longest_read_;
  bool size_known_;
  bool positioned_;
  size_t pos_ = 0;
};

// Bytes in memory, taken in order, or at any place when `positioned`. Keeps
// how far they run without a gap, which is all a reader may yet rely on.
class MemoryOutput final : public OutputFile {
 public:
  explicit MemoryOutput(bool positioned = false) : positioned_(positioned) {}
  bool Write(const uint8_t* data, size_t size) override {
    std::lock_guard lock(mutex_);
    bytes.insert(bytes.end(), data, data + size);
    contiguous_ = bytes.size();
    return true;
  }
  bool Commit(bool) override { return true; }
  FileError Error() const override { return {}; }
  bool WritesAnywhere() const override { return positioned_; }
  bool WriteAt(const uint8_t* data, size_t size, uint64_t offset) override {
    if (offset == fail_at) return false;
    std::lock_guard lock(mutex_);
    if (bytes.size() < offset + size) bytes.resize(offset + size);
    std::copy_n(data, size, bytes.begin() + static_cast<long>(offset));
    landed_[offset] = offset + size;
    for (auto it = landed_.find(contiguous_); it != landed_.end(); it = landed_.find(contiguous_)) {
      contiguous_ = it->second;
    }
    return true;
  }
  uint64_t Contiguous() {
    std::lock_guard lock(mutex_);
    return contiguous_;
  }

  std::vector<uint8_t> bytes;
  uint64_t fail_at = UINT64_MAX;  // the one place where WriteAt fails

 private:
  bool positioned_;
  std::mutex mutex_;
  std::map<uint64_t, uint64_t> landed_;
  uint64_t contiguous_ = 0;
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
    // In order, as a stream; in short pieces of unknown size, as a pipe; at
    // each batch's place, as a regular file, by the thread that has it.
    enum class Access { kInOrder, kLikeAPipe, kPositioned };
    for (const Access access : {Access::kInOrder, Access::kLikeAPipe, Access::kPositioned}) {
      const bool like_a_pipe = access == Access::kLikeAPipe;
      const bool positioned = access == Access::kPositioned;
      for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << length << " bytes, " << threads << " threads"
                                          << (like_a_pipe ? ", short reads of unknown size" : "")
                                          << (positioned ? ", positioned" : ""));
        const size_t longest_read = like_a_pipe ? 10007 : SIZE_MAX;
        BlockPipeline enc(ResetKey(*key), CipherDirection::kEncrypt, threads);
        uint8_t header[kContainerHeaderSize];
        enc.Block(kKeyCheckMarker.data(), kMarkerBlockSize, header);
        const auto extension = MakeExtensionBlock("bin");
        enc.Block(extension.data(), kExtensionBlockSize, header + kMarkerBlockSize);
        EXPECT_TRUE(std::equal(header, header + kContainerHeaderSize, want.begin()));
        MemoryInput in(plain, longest_read, !like_a_pipe, positioned);
        MemoryOutput out(positioned);
        // What the front end is told is done must be in the output, with
        // no gap before it, and the count only grows.
        uint64_t told = 0;
        ASSERT_EQ(enc.Run(in, out, like_a_pipe ? 0 : length,
                          [&](uint64_t done) {
                            EXPECT_GT(done, told);
                            EXPECT_LE(done, out.Contiguous());
                            told = done;
                            return true;
                          }),
                  BlockPipeline::End::kDone);
        EXPECT_EQ(told, length);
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
        MemoryInput sealed(want_data, longest_read, !like_a_pipe, positioned);
        MemoryOutput back(positioned);
        ASSERT_EQ(dec.Run(sealed, back, like_a_pipe ? 0 : length, [](uint64_t) { return true; }),
                  BlockPipeline::End::kDone);
        EXPECT_EQ(back.bytes, plain);
        EXPECT_EQ(dec.State().tables, reference.tables);
      }
    }
  }
}

// A read or write that fails at one batch's place ends the run with that
// failure, whichever thread meets it, while batches after it have their key
// bytes made and wait for the serial stage: no thread may wait forever for
// a batch that will never come.
TEST(BlockPipelineTest, APositionedFailureEndsTheRun) {
  const auto key = testing::AcceptedNoisyKey(90, 70, 7);
  const std::vector<uint8_t> plain = testing::PatternBytes(40 * kBatch + 5, 7);
  for (const bool reading : {true, false}) {
    for (const uint64_t at : {uint64_t{0}, 3 * kBatch, 39 * kBatch}) {
      for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(::testing::Message() << (reading ? "read" : "write") << " fails at " << at
                                          << ", " << threads << " threads");
        BlockPipeline enc(ResetKey(*key), CipherDirection::kEncrypt, threads);
        MemoryInput in(plain, SIZE_MAX, true, true);
        MemoryOutput out(true);
        (reading ? in.fail_at : out.fail_at) = at;
        uint64_t told = 0;
        EXPECT_EQ(enc.Run(in, out, plain.size(),
                          [&](uint64_t done) {
                            told = done;
                            return true;
                          }),
                  reading ? BlockPipeline::End::kReadFailed : BlockPipeline::End::kWriteFailed);
        EXPECT_LE(told, at);
      }
    }
  }
}

// The drivers over the pipeline, through the file layer: a run's threads
// never change the container, whether the files are read and written in
// order (the faulty layer's files offer nothing else) or at each batch's
// place (the machine's regular files).
TEST(BlockPipelineTest, TheDriversWriteThePlainPathsContainerWithAnyThreadCount) {
  const auto key = testing::AcceptedNoisyKey(90, 70, 6);
  testing::TempDir dir;
  const std::vector<uint8_t> plain = testing::PatternBytes(3 * kBatch + 77, 3);
  KeyState reference = ResetKey(*key);
  const std::vector<uint8_t> want = PlainPathContainer(reference, plain, "bin");
  testing::WriteFileBytes(dir.File("plain.bin"), plain);
  for (const bool positioned : {false, true}) {
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(::testing::Message()
                   << threads << " threads" << (positioned ? ", positioned" : ""));
      testing::FaultyFileSystem faulty;
      FileSystem& files = positioned ? RealFileSystem() : faulty;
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
}

}  // namespace
}  // namespace varnoka

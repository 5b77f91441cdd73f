// SPDX-License-Identifier: Apache-2.0
// The drivers over files supplied as byte streams (the web page's files):
// the same containers as over the machine's files, and nothing handed over
// from a run that did not finish.
#include "cipher/stream_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cipher/container_format.h"
#include "cipher/file_drivers.h"
#include "support/accepted_key.h"
#include "support/recording_services.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::RecordingServices;

// Files in memory. A source may be told to fail its reads after some bytes,
// as a browser's read of a file changed on disk does.
class MemoryFiles : public StreamFileSystem {
 public:
  std::map<std::string, std::vector<uint8_t>> sources;
  std::map<std::string, size_t> fail_reads_after;
  std::map<std::string, std::vector<uint8_t>> finished;  // outputs handed over
  std::vector<std::string> abandoned;
  std::vector<std::string> opened_sinks;

 protected:
  std::unique_ptr<ByteSource> OpenSource(const std::string& name) override {
    auto it = sources.find(name);
    if (it == sources.end()) return nullptr;
    auto fail = fail_reads_after.find(name);
    return std::make_unique<Source>(it->second,
                                    fail == fail_reads_after.end() ? SIZE_MAX : fail->second);
  }
  std::unique_ptr<ByteSink> OpenSink(const std::string& name) override {
    opened_sinks.push_back(name);
    return std::make_unique<Sink>(*this, name);
  }

 private:
  class Source : public ByteSource {
   public:
    Source(const std::vector<uint8_t>& bytes, size_t fail_after)
        : bytes_(bytes), fail_after_(fail_after) {}
    long Read(uint8_t* buffer, size_t capacity) override {
      if (at_ >= fail_after_) return -1;
      const size_t n = std::min({capacity, bytes_.size() - at_, fail_after_ - at_});
      std::copy_n(bytes_.begin() + static_cast<long>(at_), n, buffer);
      at_ += n;
      return static_cast<long>(n);
    }
    std::optional<uint64_t> Size() const override { return bytes_.size(); }

   private:
    const std::vector<uint8_t>& bytes_;
    size_t fail_after_;
    size_t at_ = 0;
  };
  class Sink : public ByteSink {
   public:
    Sink(MemoryFiles& files, std::string name) : files_(files), name_(std::move(name)) {}
    bool Write(const uint8_t* data, size_t size) override {
      written_.insert(written_.end(), data, data + size);
      return true;
    }
    bool Finish() override {
      files_.finished[name_] = written_;
      return true;
    }
    void Abandon() override { files_.abandoned.push_back(name_); }

   private:
    MemoryFiles& files_;
    std::string name_;
    std::vector<uint8_t> written_;
  };
};

std::shared_ptr<const DerivedKey> NoisyKey(uint32_t seed) {
  return testing::AcceptedNoisyKey(64, 48, seed);
}

TEST(StreamFilesTest, GivesTheContainerTheMachinesFilesGive) {
  const std::shared_ptr<const DerivedKey> key = NoisyKey(4);
  const auto plain = testing::PatternBytes(5 * 256 * 1024 + 77, 8);
  testing::TempDir dir;
  testing::WriteFileBytes(dir.File("notes.txt"), plain);
  RecordingServices on_disk;
  on_disk.destinations.push_back(dir.File("notes.ncr"));
  ASSERT_EQ(EncryptFile(*key, on_disk, dir.File("notes.txt"), "txt"), DriverOutcome::kSucceeded);

  MemoryFiles files;
  files.sources["plain"] = plain;
  RecordingServices in_memory;
  in_memory.destinations.push_back("notes.ncr");
  ASSERT_EQ(EncryptFile(*key, in_memory, "plain", "txt", files, {.threads = 1}),
            DriverOutcome::kSucceeded);
  EXPECT_EQ(files.finished.at("notes.ncr"), testing::ReadFileBytes(dir.File("notes.ncr")));

  files.sources["notes.ncr"] = files.finished.at("notes.ncr");
  RecordingServices back;
  back.destinations.push_back("notes");
  ASSERT_EQ(DecryptFile(*key, back, "notes.ncr", files, {.threads = 1}), DriverOutcome::kSucceeded);
  EXPECT_EQ(files.finished.at("notes.txt"), plain);
  EXPECT_TRUE(files.abandoned.empty());
}

// Whatever ends a run early, the output is dropped and never handed over.
TEST(StreamFilesTest, NothingIsHandedOverFromARunThatDidNotFinish) {
  const std::shared_ptr<const DerivedKey> key = NoisyKey(5);
  const std::shared_ptr<const DerivedKey> other = NoisyKey(6);
  MemoryFiles files;
  files.sources["plain"] = testing::PatternBytes(3 * 1024 * 1024, 1);
  files.sources["failing"] = files.sources["plain"];
  files.fail_reads_after["failing"] = 1024 * 1024;
  {
    RecordingServices s;
    s.destinations.push_back("a.ncr");
    s.cancel_after_progress_calls = 1;
    EXPECT_EQ(EncryptFile(*key, s, "plain", "bin", files, {.threads = 1}),
              DriverOutcome::kCancelled);
  }
  {
    RecordingServices s;
    s.destinations.push_back("b.ncr");
    EXPECT_EQ(EncryptFile(*key, s, "failing", "bin", files, {.threads = 1}),
              DriverOutcome::kReadFailed);
  }
  EXPECT_TRUE(files.finished.empty());
  EXPECT_EQ(files.abandoned, (std::vector<std::string>{"a.ncr", "b.ncr"}));

  // A wrong key is found before any output is asked for.
  RecordingServices enc;
  enc.destinations.push_back("c.ncr");
  ASSERT_EQ(EncryptFile(*key, enc, "plain", "bin", files, {.threads = 1}),
            DriverOutcome::kSucceeded);
  files.sources["c.ncr"] = files.finished.at("c.ncr");
  files.opened_sinks.clear();
  RecordingServices dec;
  dec.destinations.push_back("c");
  EXPECT_EQ(DecryptFile(*other, dec, "c.ncr", files, {.threads = 1}), DriverOutcome::kWrongKey);
  EXPECT_TRUE(files.opened_sinks.empty());

  RecordingServices absent;
  EXPECT_EQ(DecryptFile(*key, absent, "absent.ncr", files, {.threads = 1}),
            DriverOutcome::kSourceUnopenable);
}

}  // namespace
}  // namespace varnoka

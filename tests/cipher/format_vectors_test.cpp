// SPDX-License-Identifier: Apache-2.0
// Walks tests/data/containers: every vector says what must happen when its
// container is decrypted with its key image, and the "ok" vectors must also be
// what encryption writes, byte for byte. The vectors come from the plain
// reference implementation in scripts/reference (make_vectors.py); any change
// to the container format fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cipher/container_format.h"
#include "cipher/file_drivers.h"
#include "support/accepted_key.h"
#include "support/recording_services.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

std::map<std::string, std::string> ReadVector(const std::filesystem::path& path) {
  std::map<std::string, std::string> fields;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<uint8_t> Pattern(const std::string& description) {
  const size_t length = std::stoul(description.substr(description.find(' ') + 1));
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
  return bytes;
}

// The vectors scripts/reference/make_vectors.py writes, and how many of them
// expect a good decryption: a folder that lost some must not pass.
constexpr int kVectors = 11;
constexpr int kOkVectors = 8;

// Every thread count a run may be given writes and reads the same bytes.
constexpr int kThreadCounts[] = {1, 2, 3, 8};

TEST(FormatVectorsTest, EveryVectorDecryptsAsItSays) {
  int walked = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::TestDataPath("containers"))) {
    if (entry.path().extension() != ".vec") continue;
    ++walked;
    const std::string name = entry.path().stem().string();
    auto v = ReadVector(entry.path());
    SCOPED_TRACE(name);
    const std::shared_ptr<const DerivedKey> key = testing::AcceptedKeyFromFile(v["key"]);
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      testing::TempDir dir;
      testing::WriteFileBytes(dir.File("in.ncr"), FromHex(v["container"]));
      testing::RecordingServices services;
      services.destinations.push_back(dir.File("out"));
      const DriverOutcome outcome =
          DecryptFile(*key, services, dir.File("in.ncr"), RealFileSystem(), {.threads = threads});

      if (v["expect"] == "ok") {
        ASSERT_EQ(outcome, DriverOutcome::kSucceeded);
        const std::string restored = RestoredName(dir.File("out"), v["restored"]);
        EXPECT_EQ(testing::ReadFileBytes(restored), Pattern(v["plain"]));
      } else {
        EXPECT_EQ(outcome,
                  v["expect"] == "damaged" ? DriverOutcome::kDamaged : DriverOutcome::kWrongKey);
        // Refused at the key check, before any destination is asked for.
        EXPECT_EQ(services.events.size(), 1u);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.ncr"});  // nothing created
      }
    }
  }
  EXPECT_EQ(walked, kVectors);
}

TEST(FormatVectorsTest, EncryptionWritesTheVectorsBytes) {
  int encrypted = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::TestDataPath("containers"))) {
    if (entry.path().extension() != ".vec") continue;
    auto v = ReadVector(entry.path());
    if (v["expect"] != "ok") continue;
    ++encrypted;
    SCOPED_TRACE(entry.path().stem().string());
    const std::shared_ptr<const DerivedKey> key = testing::AcceptedKeyFromFile(v["key"]);
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      testing::TempDir dir;
      testing::WriteFileBytes(dir.File("plain"), Pattern(v["plain"]));
      testing::RecordingServices services;
      services.destinations.push_back(dir.File("sealed.ncr"));
      ASSERT_EQ(EncryptFile(*key, services, dir.File("plain"), v["extension"], RealFileSystem(),
                            {.threads = threads}),
                DriverOutcome::kSucceeded);
      EXPECT_EQ(testing::ReadFileBytes(dir.File("sealed.ncr")), FromHex(v["container"]));
    }
  }
  EXPECT_EQ(encrypted, kOkVectors);
}

}  // namespace
}  // namespace varnoka

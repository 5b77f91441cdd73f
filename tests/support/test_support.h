// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the test programs: temporary folders, file contents and
// small pictures made in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "image/picture.h"
#include "key/key_state.h"

namespace varnoka::testing {

// A fresh folder under the system's temporary directory, removed with its
// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string TestDataPath(const std::string& name);

// Writes a field into bytes already there: little-endian, or big-endian.
inline void PutU16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  PutU16(bytes, at, value & 0xFFFF);
  PutU16(bytes, at + 2, value >> 16);
}
inline void PutU32BE(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// std::mt19937's sequence as 32-bit values (its result type is wider on
// 64-bit machines).
class Random32 {
 public:
  explicit Random32(uint32_t seed) : engine_(seed) {}
  uint32_t operator()() { return static_cast<uint32_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

// Deterministic bytes for round trips.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);

// A 24-bit picture whose pixel (x, y) gets colour(x, y).
template <typename F>
Picture MakePicture(uint32_t width, uint32_t height, F colour) {
  Picture p;
  p.Create(width, height, 24);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = p.Row(y);
    for (uint32_t x = 0; x < width; ++x) {
      RGBQUAD c = colour(x, y);
      row[3 * x] = c.rgbBlue;
      row[3 * x + 1] = c.rgbGreen;
      row[3 * x + 2] = c.rgbRed;
    }
  }
  return p;
}

// The file and info headers of an uncompressed bottom-up BMP, followed by a
// palette of zeros for 8 bits or fewer; the pixels are the caller's.
std::vector<uint8_t> BmpHeaders(uint32_t width, uint32_t height, uint16_t bits);

// Writes a 24-bit picture as an uncompressed bottom-up BMP.
void WriteBmp24(const std::string& path, const Picture& picture);

// A noisy picture that passes both key quality tests.
Picture MakeNoisyPicture(uint32_t width, uint32_t height, uint32_t seed);

// A user other than the one running the tests, for the cases where a file
// belongs to someone else. Made with useradd the first time (the tests run
// as root in CI); nullopt when the tests do not run as root, so the caller
// skips, or when no such user can be had.
struct OtherUser {
  uint32_t uid;
  uint32_t gid;
  std::string name;
};
std::optional<OtherUser> SecondUser();
inline constexpr const char* kNeedsRoot = "needs root, to make a second user and give files to it";

// Names the keystream fields in which two states differ; empty when none.
std::string KeystreamDifference(const KeystreamState& a, const KeystreamState& b);

}  // namespace varnoka::testing

// SPDX-License-Identifier: Apache-2.0
#include "support/test_support.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace varnoka::testing {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "varnoka-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<OtherUser> SecondUser() {
  constexpr const char* kName = "varnoka-other";
  if (geteuid() != 0) return std::nullopt;
  // Test programs run side by side may both find the user missing; useradd
  // holds a lock on the user database, so the loser waits and looks again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (const passwd* user = getpwnam(kName)) return OtherUser{user->pw_uid, user->pw_gid, kName};
    if (attempt == 0 || attempt == 10) {
      (void)!std::system(
          "useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "
          "varnoka-other >/dev/null 2>&1");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return std::nullopt;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string TestDataPath(const std::string& name) {
  return std::string(VARNOKA_TEST_DATA) + "/" + name;
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

std::vector<uint8_t> BmpHeaders(uint32_t width, uint32_t height, uint16_t bits) {
  const uint32_t palette = bits <= 8 ? (1u << bits) * 4 : 0;
  std::vector<uint8_t> b(54 + palette, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 10, 54 + palette);
  PutU32(b, 14, 40);
  PutU32(b, 18, width);
  PutU32(b, 22, height);
  PutU16(b, 26, 1);
  PutU16(b, 28, bits);
  return b;
}

void WriteBmp24(const std::string& path, const Picture& picture) {
  const uint32_t w = picture.GetWidth(), h = picture.GetHeight();
  const uint32_t stride = (w * 3 + 3) & ~3u;
  std::vector<uint8_t> out = BmpHeaders(w, h, 24);
  out.resize(54 + size_t{stride} * h);
  PutU32(out, 2, static_cast<uint32_t>(out.size()));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const RGBQUAD c = picture.GetPixelColor(x, y);
      uint8_t* p = out.data() + 54 + size_t{y} * stride + 3 * x;
      p[0] = c.rgbBlue;
      p[1] = c.rgbGreen;
      p[2] = c.rgbRed;
    }
  }
  WriteFileBytes(path, out);
}

Picture MakeNoisyPicture(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 gen(seed);
  return MakePicture(width, height, [&](uint32_t, uint32_t) {
    return RGBQUAD{static_cast<uint8_t>(gen()), static_cast<uint8_t>(gen()),
                   static_cast<uint8_t>(gen()), 0};
  });
}

std::string KeystreamDifference(const KeystreamState& a, const KeystreamState& b) {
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

}  // namespace varnoka::testing

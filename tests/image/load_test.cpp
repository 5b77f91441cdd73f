// SPDX-License-Identifier: Apache-2.0
// Picture::Load and Picture::Decode: what a load reports besides its boolean.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "image/decoder.h"

#include "image/image_format_code.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  return testing::ReadFileBytes(testing::TestDataPath(name));
}

// The first `keep` bytes of a fixture; a negative count drops that many from
// its end.
std::vector<uint8_t> Cut(const std::string& name, long keep) {
  std::vector<uint8_t> bytes = Fixture(name);
  const size_t n = keep < 0 ? bytes.size() - static_cast<size_t>(-keep) : static_cast<size_t>(keep);
  bytes.resize(n);
  return bytes;
}

#if VARNOKA_LIBRARY_DECODERS
// A progressive JPEG cut just before its last scan.
std::vector<uint8_t> WithoutLastScan(const std::string& name) {
  std::vector<uint8_t> bytes = Fixture(name);
  size_t sos = bytes.size() - 1;
  while (sos > 0 && !(bytes[sos - 1] == 0xFF && bytes[sos] == 0xDA)) --sos;
  bytes.resize(sos - 1);
  return bytes;
}
#endif

// A file cut short loads when its decoder fills in what is missing (libjpeg
// does, for a scan that ends early or a progressive file that lacks its last
// scans; the PCX decoder gives a grey ramp for a cut trailing palette), and
// the load says so. Files that lack only bytes the picture does without (a
// BMP row's padding, a GIF's trailer, a PNG's closing chunk) are complete.
TEST(PictureLoadTest, ReportsFilesWhoseMissingPartWasFilledIn) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ImageFormatCode code;
    bool incomplete;
  };
  const Case cases[] = {
#if VARNOKA_LIBRARY_DECODERS
    {"whole JPEG", Fixture("jpeg/rgb_420.jpg"), ImageFormatCode::kJpeg, false},
    {"JPEG cut inside its scan", Cut("jpeg/rgb_420.jpg", 640), ImageFormatCode::kJpeg, true},
    {"JPEG whose scan is cut by a marker",
     [] {
       std::vector<uint8_t> b = Cut("jpeg/rgb_420.jpg", 640);
       b.insert(b.end(), {0xFF, 0xD9});
       return b;
     }(),
     ImageFormatCode::kJpeg, true},
    {"progressive JPEG without its last scans", WithoutLastScan("jpeg/rgb_progressive.jpg"),
     ImageFormatCode::kJpeg, true},
    {"arithmetic-coded JPEG cut short", Cut("jpeg/rgb_arithmetic.jpg", 220), ImageFormatCode::kJpeg,
     true},
    {"cut JPEG found by content", Cut("jpeg/grey.jpg", 330), ImageFormatCode::kByContent, true},
#endif
    {"whole PCX with its palette", Fixture("pcx/pal256.pcx"), ImageFormatCode::kPcx, false},
    {"PCX cut inside its palette", Cut("pcx/pal256.pcx", -100), ImageFormatCode::kPcx, true},
    {"PCX that never had a palette", Fixture("pcx/grey_window_padded.pcx"), ImageFormatCode::kPcx,
     false},
    {"BMP without its last row's padding", Cut("bmp/rgb24.bmp", -3), ImageFormatCode::kBmp, false},
    {"GIF without its trailer", Cut("gif/pattern.gif", -1), ImageFormatCode::kGif, false},
#if VARNOKA_LIBRARY_DECODERS
    {"PNG without its closing chunk", Cut("png/rgb_8bit.png", -12), ImageFormatCode::kPng, false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture p;
    const DecodeResult r = p.Decode(c.bytes.data(), c.bytes.size(), c.code);
    ASSERT_EQ(r.status, DecodeStatus::kOk) << r.detail;
    EXPECT_EQ(r.incomplete, c.incomplete);
  }
}

TEST(PictureLoadTest, EachLoadHasItsOwnReport) {
  testing::TempDir dir;
  const std::string cut = dir.File("cut.pcx");
  testing::WriteFileBytes(cut, Cut("pcx/pal256.pcx", -100));
  testing::WriteFileBytes(dir.File("junk.pcx"), {1, 2, 3});

  Picture p;
  const DecodeResult incomplete = p.Load(cut, ImageFormatCode::kPcx);
  ASSERT_TRUE(incomplete.ok());
  EXPECT_TRUE(incomplete.incomplete);
  // A failed load keeps the picture and says only what this load found.
  const DecodeResult junk = p.Load(dir.File("junk.pcx"), ImageFormatCode::kPcx);
  EXPECT_FALSE(junk.incomplete);
  EXPECT_EQ(junk.status, DecodeStatus::kNotThisFormat);
  EXPECT_TRUE(p.IsValid());
  const DecodeResult absent = p.Load(dir.File("absent.pcx"), ImageFormatCode::kPcx);
  EXPECT_EQ(absent.status, DecodeStatus::kUnreadable);
  EXPECT_EQ(absent.file_error.kind, FileError::Kind::kSystem);
  EXPECT_EQ(absent.file_error.system_error, ENOENT);
  const DecodeResult folder = p.Load(dir.path().string(), ImageFormatCode::kPcx);
  EXPECT_EQ(folder.status, DecodeStatus::kUnreadable);
  EXPECT_EQ(folder.file_error.kind, FileError::Kind::kNotRegularFile);
  const DecodeResult whole = p.Load(testing::TestDataPath("pcx/pal256.pcx"), ImageFormatCode::kPcx);
  ASSERT_TRUE(whole.ok());
  EXPECT_FALSE(whole.incomplete);
}

// The extension's decoder is only a first guess. When it does not recognise
// the file, the reason kept is that of the decoder that did, not its "not
// mine"; when none does, the load says the format is unknown.
TEST(PictureLoadTest, KeepsTheMostTellingReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ImageFormatCode code;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"GIF cut in its header, named PCX", Cut("gif/pattern.gif", 12), ImageFormatCode::kPcx,
       DecodeStatus::kTruncated},
      {"GIF cut in its header, by content", Cut("gif/pattern.gif", 12), ImageFormatCode::kByContent,
       DecodeStatus::kTruncated},
      {"noise, named PCX", testing::PatternBytes(64, 5), ImageFormatCode::kPcx,
       DecodeStatus::kNotThisFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture p;
    const DecodeResult r = p.Decode(c.bytes.data(), c.bytes.size(), c.code);
    EXPECT_EQ(r.status, c.status) << r.detail;
    // A decoder's note on a file it did not recognise is no note on the file.
    if (c.status == DecodeStatus::kNotThisFormat) {
      EXPECT_EQ(r.detail, "");
    }
  }
}

// A 24-bit BMP header for a picture of the given size whose pixels are a
// hole in a sparse file: it costs no disk and reads as zeros.
void WriteSparseBmp(const std::string& path, uint32_t width, uint32_t height) {
  const uint64_t row = (uint64_t{width} * 3 + 3) / 4 * 4;
  const uint64_t size = 54 + row * height;
  const std::vector<uint8_t> header = testing::BmpHeaders(width, height, 24);
  testing::WriteFileBytes(path, header);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

uint64_t StatusField(std::string_view name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0 && line[name.size()] == ':') {
      return std::stoull(line.substr(name.size() + 1)) * 1024;
    }
  }
  return 0;
}

// A picture whose pixels cannot have the memory the process may use is
// refused before they are allocated, with the figures that decided it. The
// process's data limit stands for a small machine: the file is mapped
// read-only, which the limit does not count, and 768 MiB of pixels would be.
// Under qemu-user the limit also counts the emulator's own reservations.
// ctest label: host_kernel
TEST(PictureLoadDeathTest, PixelsThatCannotFitAreRefusedBeforeAllocating) {
  testing::TempDir dir;
  const std::string path = dir.File("huge.bmp");
  WriteSparseBmp(path, 16384, 16384);
  const auto run = [&] {
    const rlim_t limit = StatusField("VmData") + (rlim_t{256} << 20);
    const rlimit data{limit, limit};
    setrlimit(RLIMIT_DATA, &data);
    Picture p;
    const DecodeResult r = p.Load(path, ImageFormatCode::kBmp);
    // The status by name: a number in the message would say nothing.
    const bool out_of_memory = r.status == DecodeStatus::kOutOfMemory;
    std::fprintf(stderr, "%s (%d) needed %llu available %llu\n",
                 out_of_memory ? "out of memory" : "another status", static_cast<int>(r.status),
                 static_cast<unsigned long long>(r.shortfall.needed),
                 static_cast<unsigned long long>(r.shortfall.available));
    const bool told = !p.IsValid() && out_of_memory && r.shortfall.needed == uint64_t{768} << 20 &&
                      r.shortfall.available <= (uint64_t{256} << 20);
    _exit(told ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "out of memory \\([0-9]+\\) needed 805306368");
}

// Recognition looks at headers: a large file that is no picture is refused
// without its pages being read, and so without the memory they would take.
TEST(PictureLoadDeathTest, ANonPictureIsRefusedWithoutReadingItWhole) {
  testing::TempDir dir;
  const std::string path = dir.File("video.bin");
  testing::WriteFileBytes(path, {0x1A, 0x45, 0xDF, 0xA3});
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
  const auto run = [&] {
    // The peak resident size starts again from here.
    const int fd = open("/proc/self/clear_refs", O_WRONLY);
    const bool reset = fd >= 0 && write(fd, "5", 1) == 1;
    const uint64_t before = StatusField("VmHWM");
    Picture p;
    const bool loaded = p.Load(path, ImageFormatCode::kByContent).ok();
    const uint64_t grew = StatusField("VmHWM") - before;
    std::fprintf(stderr, "reset %d loaded %d grew %llu\n", reset, loaded,
                 static_cast<unsigned long long>(grew));
    _exit(reset && !loaded && grew < (uint64_t{16} << 20) ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "loaded 0");
}

#if VARNOKA_LIBRARY_DECODERS
// A TIFF whose strip lies three pages into the file and whose directory
// holds a tag libtiff does not know, so that it warns before it reads the
// strip: the warning is the moment to cut the file short.
std::vector<uint8_t> TiffWithDistantStrip() {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const uint32_t strip = 3 * 4096;
  const Entry entries[] = {{256, 3, 1, 4},  {257, 3, 1, 4},     {258, 3, 1, 8}, {259, 3, 1, 1},
                           {262, 3, 1, 1},  {273, 4, 1, strip}, {277, 3, 1, 1}, {278, 3, 1, 4},
                           {279, 4, 1, 16}, {65000, 3, 1, 1}};
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(std::size(entries), 2);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(e.count, 4);
    put(e.value, 4);
  }
  put(0, 4);
  b.resize(strip, 0);
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(16 * i));
  return b;
}

class CuttingDiagnostics : public LoadDiagnostics {
 public:
  explicit CuttingDiagnostics(std::string path) : path_(std::move(path)) {}
  void Warning(std::string_view, std::string_view) override {
    if (cut_) return;
    cut_ = truncate(path_.c_str(), 4096) == 0;
  }
  void Error(std::string_view, std::string_view) override {}
  bool cut() const { return cut_; }

 private:
  std::string path_;
  bool cut_ = false;
};

// The file is cut short by another program while it is decoded: the load
// fails, and the picture held before stays.
TEST(PictureLoadTest, AFileCutShortWhileLoadingFails) {
  testing::TempDir dir;
  const std::string path = dir.File("scan.tif");
  testing::WriteFileBytes(path, TiffWithDistantStrip());
  Picture whole;
  ASSERT_EQ(whole.Load(path, ImageFormatCode::kTiff).status, DecodeStatus::kOk);
  EXPECT_EQ(whole.GetPixelColor(3, 0).rgbRed, 240);

  CuttingDiagnostics cutter(path);
  Picture p = testing::MakeNoisyPicture(2, 2, 1);
  const RGBQUAD before = p.GetPixelColor(1, 1);
  const DecodeResult r = p.Load(path, ImageFormatCode::kTiff, &cutter);
  ASSERT_TRUE(cutter.cut());
  EXPECT_EQ(r.status, DecodeStatus::kUnreadable);
  EXPECT_EQ(r.file_error.kind, FileError::Kind::kChanged);
  EXPECT_EQ(p.GetPixelColor(1, 1), before);
}
#endif

}  // namespace
}  // namespace varnoka

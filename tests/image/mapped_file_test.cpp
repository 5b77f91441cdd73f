// SPDX-License-Identifier: Apache-2.0
#include "image/mapped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/test_support.h"

namespace varnoka {
namespace {

TEST(MappedFileTest, MapsRegularFilesOnly) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir.File("empty"), {});
  testing::WriteFileBytes(dir.File("three"), {1, 2, 3});
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  struct Case {
    std::string path;
    bool opens;
    size_t size;
  };
  const Case cases[] =
      {
          {dir.File("three"), true, 3},   {dir.File("empty"), true, 0},
          {dir.File("absent"), false, 0}, {dir.File("folder"), false, 0},
          {dir.File("fifo"), false, 0},  // and does not wait for a writer
          {"/dev/zero", false, 0},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MappedFile file(c.path);
    EXPECT_EQ(file.IsOpen(), c.opens);
    EXPECT_EQ(file.size(), c.size);
    EXPECT_NE(file.data(), nullptr);
    EXPECT_FALSE(file.Changed());
  }
  MappedFile three(dir.File("three"));
  EXPECT_EQ(three.data()[2], 3);
}

// Pages given back are read from the file again when they are needed.
TEST(MappedFileTest, PagesGivenBackReadTheSame) {
  testing::TempDir dir;
  // Past the 32 MiB that go back at once.
  std::vector<uint8_t> bytes(size_t{40} << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  testing::WriteFileBytes(dir.File("big"), bytes);
  MappedFile file(dir.File("big"));
  ASSERT_TRUE(file.IsOpen());
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 4096) sum += file.data()[i];
  file.DoneBefore(file.data() + bytes.size());
  for (size_t i : {size_t{0}, size_t{12345}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_EQ(file.data()[i], bytes[i]) << i;
  }
  EXPECT_GT(sum, 0u);
  EXPECT_FALSE(file.Changed());
}

// Another program cuts the file short while it is mapped: reads past the new
// end give zeros instead of ending the process, and the file says it
// changed. qemu-s390x hands the handler a wrong fault address (a read at
// 0x4002a0d07b arrives as si_addr 0x2a0d07b00000040), so the guard cannot
// tell its own page from another's there.
// ctest label: fault_address
TEST(MappedFileTest, AFileCutShortWhileMappedIsNoticed) {
  testing::TempDir dir;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  testing::WriteFileBytes(dir.File("cut"), std::vector<uint8_t>(4 * page, 7));
  MappedFile file(dir.File("cut"));
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.data()[3 * page], 7);
  ASSERT_EQ(truncate(dir.File("cut").c_str(), static_cast<off_t>(page)), 0);
  EXPECT_EQ(file.data()[0], 7);
  EXPECT_FALSE(file.Changed());
  EXPECT_EQ(file.data()[2 * page + 5], 0);
  EXPECT_TRUE(file.Changed());

  // Another mapping is not affected by the first one's fault.
  testing::WriteFileBytes(dir.File("whole"), std::vector<uint8_t>(4 * page, 8));
  MappedFile whole(dir.File("whole"));
  EXPECT_EQ(whole.data()[3 * page], 8);
  EXPECT_FALSE(whole.Changed());
}

}  // namespace
}  // namespace varnoka

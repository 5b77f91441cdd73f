// SPDX-License-Identifier: Apache-2.0
// The memory budget that pictures decoded side by side share: each weighs
// the pixels the other threads hold against the free memory, so that a
// picture that would fit alone is refused while others fill that memory.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "image/decoder.h"
#include "image/memory_budget.h"

namespace varnoka {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The free memory the engine sees, set through its test hook.
class ScopedFreeMemory {
 public:
  explicit ScopedFreeMemory(uint64_t bytes) {
    setenv("VARNOKA_TEST_FREE_MEMORY", std::to_string(bytes).c_str(), 1);
  }
  ~ScopedFreeMemory() { unsetenv("VARNOKA_TEST_FREE_MEMORY"); }
};

// Another thread holding an 8-bit picture of width x height while the Holder
// lives.
class Holder {
 public:
  explicit Holder(uint32_t width, uint32_t height)
      : thread_([this, width, height] {
          Picture held;
          const bool ok = held.Create(width, height, 8).ok();
          std::unique_lock lock(mutex_);
          holding_ = ok;
          step_ = 1;
          changed_.notify_all();
          changed_.wait(lock, [&] { return step_ == 2; });
        }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return step_ == 1; });
  }
  ~Holder() {
    {
      std::lock_guard lock(mutex_);
      step_ = 2;
      changed_.notify_all();
    }
    thread_.join();
  }
  bool holding() {
    std::lock_guard lock(mutex_);
    return holding_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int step_ = 0;
  bool holding_ = false;
  std::thread thread_;
};

TEST(PixelBudgetTest, PicturesDecodedAtOnceShareTheFreeMemory) {
  const ScopedFreeMemory memory(48 * kMiB);
  if (ReadMemoryFacts().free != 48 * kMiB) GTEST_SKIP() << "this build honours no test hooks";
  Picture picture;
  ASSERT_TRUE(picture.Create(8192, 4096, 8).ok()) << "32 MiB fits alone";
  picture = Picture();
  {
    Holder other(8192, 4096);  // 32 MiB, which leaves 16
    ASSERT_TRUE(other.holding());
    struct Case {
      uint32_t width, height;
      bool fits;
    };
    const Case cases[] = {
        {8192, 4096, false},  // 32 MiB: refused, though it fitted alone
        {8192, 2049, false},  // just over what is left
        {8192, 2048, true},   // 16 MiB: exactly what is left
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
      Picture p;
      const DecodeResult result = p.Create(c.width, c.height, 8);
      EXPECT_EQ(result.ok(), c.fits);
      if (c.fits) continue;
      EXPECT_EQ(result.status, DecodeStatus::kOutOfMemory);
      EXPECT_EQ(result.shortfall.needed, uint64_t{c.width} * c.height);
      EXPECT_EQ(result.shortfall.available, 16 * kMiB);
    }
  }
  // Once the other thread lets its picture go, the memory is there again.
  EXPECT_TRUE(picture.Create(8192, 4096, 8).ok());
}

}  // namespace
}  // namespace varnoka

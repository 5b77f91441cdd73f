// SPDX-License-Identifier: Apache-2.0
// What the machine gives for the key bytes' access pattern, apart from any
// code of ours: reads of three bytes at random places in a buffer of a key
// picture's size, fetched a batch of 352 ahead as the keystream fetches its
// pixels, by one thread and by two at once on the same buffer. Whether the
// second thread adds reads per second says whether a large key's pixel reads
// can scale with the cores at all.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace {

// 32 fills of 11 pixels: the keystream's fetch-ahead.
constexpr size_t kAhead = 352;
constexpr size_t kReads = size_t{1} << 20;

struct Buffer {
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
  size_t size = 0;
};

// One buffer for each size, shared by the threads as the picture is.
const Buffer& SharedBuffer(size_t mib) {
  static std::mutex mutex;
  static std::map<size_t, Buffer> buffers;
  std::lock_guard lock(mutex);
  Buffer& b = buffers[mib];
  if (!b.bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    b.size = mib << 20;
    b.bytes.reset(static_cast<uint8_t*>(std::aligned_alloc(kHugePage, b.size)));
    // As the picture's rows are, where the system has large pages.
    madvise(b.bytes.get(), b.size, MADV_HUGEPAGE);
    for (size_t i = 0; i < b.size; ++i) b.bytes.get()[i] = static_cast<uint8_t>(i * 7);
  }
  return b;
}

void BM_RandomPixelReads(benchmark::State& state) {
  const Buffer& buffer = SharedBuffer(static_cast<size_t>(state.range(0)));
  std::mt19937 gen(static_cast<unsigned>(state.thread_index() + 1));
  std::vector<uint32_t> offsets(kReads);
  for (uint32_t& o : offsets) o = static_cast<uint32_t>(gen() % (buffer.size / 3)) * 3;
  const uint8_t* pixels = buffer.bytes.get();
  uint32_t sum = 0;
  for (auto _ : state) {
    for (size_t c = 0; c < kReads; c += kAhead) {
      const size_t end = std::min(kReads, c + kAhead);
      for (size_t i = end; i < std::min(kReads, end + kAhead); ++i) {
        __builtin_prefetch(pixels + offsets[i]);
      }
      for (size_t i = c; i < end; ++i) {
        const uint8_t* p = pixels + offsets[i];
        sum += p[0] + p[1] + p[2];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kReads));
}
// 4 MiB fits the caches; 36 MiB is a 12-megapixel key.
BENCHMARK(BM_RandomPixelReads)
    ->Arg(4)
    ->Arg(16)
    ->Arg(36)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

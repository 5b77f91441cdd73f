// SPDX-License-Identifier: Apache-2.0
// Throughput of the key and cipher engine: key bytes per second, the block
// cipher, and deriving a key from a 12-megapixel picture.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "cipher/block_transform.h"
#include "cipher/fast_block_transform.h"
#include "key/key_derivation.h"
#include "key/keystream.h"
#include "key/keystream_bulk.h"

namespace varnoka {
namespace {

Picture NoisyPicture(uint32_t width, uint32_t height) {
  Picture p;
  p.Create(width, height, 24);
  std::mt19937 gen(7);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = p.Row(y);
    for (size_t i = 0; i < size_t{width} * 3; ++i) row[i] = static_cast<uint8_t>(gen());
  }
  return p;
}

const DerivedKey& SmallKey() {
  static const std::shared_ptr<const DerivedKey> key = DeriveKey(NoisyPicture(640, 480));
  return *key;
}

void BM_NextKeyByte(benchmark::State& state) {
  KeyState key = ResetKey(SmallKey());
  for (auto _ : state) benchmark::DoNotOptimize(NextKeyByte(key));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextKeyByte);

void BM_EncryptBlock(benchmark::State& state) {
  KeyState key = ResetKey(SmallKey());
  const int n = static_cast<int>(state.range(0));
  uint8_t in[256] = {}, out[256];
  for (auto _ : state) {
    EncryptBlock(key, in, n, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_EncryptBlock)->Arg(256)->Arg(5);

void BM_DecryptBlock(benchmark::State& state) {
  KeyState key = ResetKey(SmallKey());
  uint8_t in[256] = {}, out[256];
  for (auto _ : state) {
    DecryptBlock(key, in, 256, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * 256);
}
BENCHMARK(BM_DecryptBlock);

void BM_DeriveKey12Megapixels(benchmark::State& state) {
  const Picture picture = NoisyPicture(4000, 3000);
  for (auto _ : state) {
    state.PauseTiming();
    Picture copy = picture;
    state.ResumeTiming();
    const std::shared_ptr<const DerivedKey> key = DeriveKey(std::move(copy));
    benchmark::DoNotOptimize(key->sumRG);
  }
  state.SetItemsProcessed(state.iterations() * 12000000);
}
BENCHMARK(BM_DeriveKey12Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResetKey12Megapixels(benchmark::State& state) {
  const std::shared_ptr<const DerivedKey> key = DeriveKey(NoisyPicture(4000, 3000));
  for (auto _ : state) {
    KeyState run = ResetKey(*key);
    benchmark::DoNotOptimize(run.tables);
  }
}
BENCHMARK(BM_ResetKey12Megapixels)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnoka

namespace varnoka {
namespace {

void BM_GenerateKeyBytes(benchmark::State& state) {
  KeyState key = ResetKey(SmallKey());
  std::vector<uint8_t> out(768 * 1024);
  for (auto _ : state) {
    GenerateKeyBytes(key, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * out.size());
}
BENCHMARK(BM_GenerateKeyBytes);

void BM_EncryptBlockWithKeyBytes(benchmark::State& state) {
  KeyState key = ResetKey(SmallKey());
  std::vector<uint8_t> key_bytes(KeyBytesForBlock(256));
  GenerateKeyBytes(key, key_bytes.data(), key_bytes.size());
  ByteTables tables = ByteTables::From(key.tables);
  uint8_t in[256] = {}, out[256];
  for (auto _ : state) {
    EncryptBlockWithKeyBytes(tables, key_bytes.data(), in, 256, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * 256);
}
BENCHMARK(BM_EncryptBlockWithKeyBytes);

// The stages of a run, each over one batch of 512 full blocks (128 KiB of
// data); bytes are data bytes.
constexpr size_t kBenchBlocks = 512;

struct Batch {
  std::vector<uint8_t> key_bytes = std::vector<uint8_t>(kBenchBlocks * kFullBlockKeyBytes);
  std::vector<uint8_t> slot_arrays;
  std::vector<uint8_t> data = std::vector<uint8_t>(kBenchBlocks * 256);
};

Batch& BenchBatch() {
  static Batch batch = [] {
    Batch b;
    KeyState key = ResetKey(SmallKey());
    GenerateKeyBytes(key, b.key_bytes.data(), b.key_bytes.size());
    b.slot_arrays = b.key_bytes;
    ByteTables tables = ByteTables::From(key.tables);
    for (size_t j = 0; j < kBenchBlocks; ++j) {
      EmitSlotArrays(tables, b.slot_arrays.data() + j * kFullBlockKeyBytes, 256);
    }
    return b;
  }();
  return batch;
}

// One batch's key bytes after another from `derived`, as a run makes them.
void MakeBatchKeyBytes(benchmark::State& state, const DerivedKey& derived) {
  KeyState key = ResetKey(derived);
  std::vector<uint8_t> out(kBenchBlocks * kFullBlockKeyBytes);
  for (auto _ : state) {
    GenerateKeyBytes(key, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBenchBlocks * 256);
}

void BM_StageKeyBytes(benchmark::State& state) {
  const std::shared_ptr<const DerivedKey> derived = DeriveKey(NoisyPicture(
      static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(0) * 3 / 4)));
  MakeBatchKeyBytes(state, *derived);
}
BENCHMARK(BM_StageKeyBytes)->Arg(640)->Arg(4000)->Unit(benchmark::kMicrosecond);

// The same with one key shared by the threads, as a run shares it: whether a
// second thread making key bytes doubles their rate. Real time, so that the
// rate is the two threads' together.
void BM_StageKeyBytesShared(benchmark::State& state) {
  static const std::shared_ptr<const DerivedKey> derived = DeriveKey(NoisyPicture(4000, 3000));
  MakeBatchKeyBytes(state, *derived);
}
BENCHMARK(BM_StageKeyBytesShared)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The serial stage: table evolution and slot arrays.
void BM_StageSlotArrays(benchmark::State& state) {
  Batch& batch = BenchBatch();
  std::vector<uint8_t> work = batch.key_bytes;
  ByteTables tables = ByteTables::From(SmallKey().tables);
  for (auto _ : state) {
    for (size_t j = 0; j < kBenchBlocks; ++j) {
      EmitSlotArrays(tables, work.data() + j * kFullBlockKeyBytes, 256);
    }
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(state.iterations() * kBenchBlocks * 256);
}
BENCHMARK(BM_StageSlotArrays)->Unit(benchmark::kMicrosecond);

// Placements, substitution, transposition and mask; 0 the portable code, 1
// the best kernel of this processor.
void BM_StageTransform(benchmark::State& state) {
  Batch& batch = BenchBatch();
  const BlockKernel kernel = state.range(0) == 0 ? BlockKernel::kPortable : BlockKernel::kBest;
  const CipherDirection direction =
      state.range(1) == 0 ? CipherDirection::kEncrypt : CipherDirection::kDecrypt;
  for (auto _ : state) {
    TransformWithSlotArrays(direction, batch.slot_arrays.data(), batch.data.data(),
                            batch.data.size(), kernel);
    benchmark::DoNotOptimize(batch.data.data());
  }
  state.SetBytesProcessed(state.iterations() * kBenchBlocks * 256);
}
BENCHMARK(BM_StageTransform)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnoka

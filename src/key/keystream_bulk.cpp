// SPDX-License-Identifier: Apache-2.0
#include "key/keystream_bulk.h"

#include <algorithm>

#include "key/keystream.h"
#include "key/keystream_kernels.h"

namespace varnoka {

namespace keystream_kernels {

const JumpTables& JumpTables::Get() {
  static constexpr JumpTables kTables = MakeJumpTables();
  return kTables;
}

namespace {

// x mod (2^31 - c) for x < 2^62, by shifts and adds.
template <uint64_t c>
inline uint32_t ReduceBelow2To31(uint64_t x) {
  constexpr uint64_t kLow = (uint64_t{1} << 31) - 1;
  constexpr uint64_t kModulus = (uint64_t{1} << 31) - c;
  x = (x & kLow) + (x >> 31) * c;
  x = (x & kLow) + (x >> 31) * c;
  return static_cast<uint32_t>(x >= kModulus ? x - kModulus : x);
}

void RefillIndexPoolPortable(KeystreamState& stream, IndexLanes& lanes) {
  const JumpTables& t = JumpTables::Get();
  const uint32_t s = stream.runtimeRandom.state();
  for (int k = 0; k < kIndexPoolSize; ++k) {
    const uint32_t v = ((t.a[k] * s + t.c[k]) >> 16) & 0xFF;  // rand() AND 0xFF
    stream.IndexPool[k] = static_cast<int16_t>(v);
    lanes.byte[k] = static_cast<uint8_t>(v >> 3);
    lanes.mask[k] = static_cast<uint8_t>(1u << (v & 7));
  }
  stream.runtimeRandom.set_state(t.a[kIndexPoolSize - 1] * s + t.c[kIndexPoolSize - 1]);
  stream.refillCount = 0;
}

// Every draw straight from the batch's first state, so no draw waits for the
// one before it.
void DrawCoordinatesPortable(KeystreamState& stream, double width, double height, uint32_t* xy,
                             int draws) {
  const JumpTables& t = JumpTables::Get();
  const uint64_t s1 = static_cast<uint32_t>(stream.genState1);
  const uint64_t s2 = static_cast<uint32_t>(stream.genState2);
  for (int k = 0; k < draws; ++k) {
    const uint32_t a = ReduceBelow2To31<kUniformShortfall1>(s1 * t.power1[k]);
    const uint32_t b = ReduceBelow2To31<kUniformShortfall2>(s2 * t.power2[k]);
    int32_t z = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    if (z < 1) z += static_cast<int32_t>(kModulus1 - 1);
    const double u = z * kUniformScale;
    xy[k] = static_cast<uint32_t>(u * (k % 2 == 0 ? width : height));
  }
  stream.genState1 =
      static_cast<int32_t>(ReduceBelow2To31<kUniformShortfall1>(s1 * t.power1[draws - 1]));
  stream.genState2 =
      static_cast<int32_t>(ReduceBelow2To31<kUniformShortfall2>(s2 * t.power2[draws - 1]));
}

void GatherPortable(const uint8_t* bit_pool, const IndexLanes& lanes, int first_entry, int values,
                    uint8_t* out) {
  const uint8_t* byte = lanes.byte + first_entry;
  const uint8_t* mask = lanes.mask + first_entry;
  for (int v = 0; v < values; ++v, byte += 8, mask += 8) {
    unsigned value = 0;
    for (int i = 0; i < 8; ++i) value |= unsigned{(bit_pool[byte[i]] & mask[i]) != 0} << i;
    out[v] = static_cast<uint8_t>(value);
  }
}

void ComputeLanes(const KeystreamState& stream, IndexLanes& lanes) {
  for (int i = 0; i < kIndexPoolSize; ++i) {
    const int p = stream.IndexPool[i];
    lanes.byte[i] = static_cast<uint8_t>(p >> 3);
    lanes.mask[i] = static_cast<uint8_t>(1u << (p & 7));
  }
  std::fill(std::begin(lanes.byte) + kIndexPoolSize, std::end(lanes.byte), 0);
  std::fill(std::begin(lanes.mask) + kIndexPoolSize, std::end(lanes.mask), 0);
}

void FillBitPoolPortable(const PixelGrid& grid, const uint32_t* xy, uint8_t* bit_pool) {
  for (int n = 0; n < kPixelsPerFill; ++n) {
    const uint8_t* p =
        grid.pixels + xy[2 * n + 1] * grid.stride + size_t{xy[2 * n]} * grid.pixel_bytes;
    const RGBQUAD px = grid.pixel_bytes == 3 ? RGBQUAD{p[0], p[1], p[2], 0} : grid.palette[*p];
    bit_pool[3 * n] = static_cast<uint8_t>(px.rgbRed + grid.offset);
    bit_pool[3 * n + 1] = static_cast<uint8_t>(px.rgbGreen + grid.offset);
    bit_pool[3 * n + 2] = static_cast<uint8_t>(px.rgbBlue + grid.offset);
  }
}

// Rows lie one after the other, each as long as its pixels need.
size_t RowBytes(const Picture& picture) {
  return size_t{picture.GetWidth()} * (picture.GetBpp() == 24 ? 3 : 1);
}

// Where the pixels of the coming fills lie, and how to read them.
class PixelSource {
 public:
  PixelSource(const DerivedKey& key, const Kernels& kernels)
      : key_(key),
        kernels_(kernels),
        direct_(key.width > 0 && key.height > 0 && key.keyImage.GetWidth() == key.width &&
                key.keyImage.GetHeight() == key.height),
        grid_{key.keyImage.Row(0),
              RowBytes(key.keyImage),
              RowBytes(key.keyImage) * key.keyImage.GetHeight(),
              key.keyImage.GetBpp() == 24 ? 3 : 1,
              key.keyImage.Palette().data(),
              static_cast<uint8_t>(key.BalanceOffset)},
        // Only a picture that fits the first-level cache gains nothing from
        // being fetched ahead.
        prefetch_(direct_ && grid_.bytes > (size_t{32} << 10)) {}

  // Asks for the pixels of one fill ahead of their use. Inlined by force: GCC
  // takes a function that only prefetches for one without effects and drops
  // its calls.
  [[gnu::always_inline]] void Prefetch(const uint32_t* xy) const {
    if (!prefetch_) return;
    for (int n = 0; n < kPixelsPerFill; ++n) {
      __builtin_prefetch(grid_.pixels + xy[2 * n + 1] * grid_.stride +
                         size_t{xy[2 * n]} * grid_.pixel_bytes);
    }
  }

  // One BitPool fill from the coordinates of its 11 pixels. A picture of
  // another size than the one stored reads through the out-of-range rule.
  void Fill(const uint32_t* xy, uint8_t* bit_pool) const {
    if (direct_) {
      kernels_.fill_bit_pool(grid_, xy, bit_pool);
      return;
    }
    for (int n = 0; n < kPixelsPerFill; ++n) {
      const RGBQUAD px = key_.keyImage.GetPixelColor(xy[2 * n], xy[2 * n + 1]);
      bit_pool[3 * n] = static_cast<uint8_t>(px.rgbRed + grid_.offset);
      bit_pool[3 * n + 1] = static_cast<uint8_t>(px.rgbGreen + grid_.offset);
      bit_pool[3 * n + 2] = static_cast<uint8_t>(px.rgbBlue + grid_.offset);
    }
  }

 private:
  const DerivedKey& key_;
  const Kernels& kernels_;
  bool direct_;
  PixelGrid grid_;
  bool prefetch_;
};

}  // namespace

const Kernels& PortableKernels() {
  static const Kernels kernels = {&RefillIndexPoolPortable, &DrawCoordinatesPortable,
                                  &FillBitPoolPortable, &GatherPortable};
  return kernels;
}

#if !defined(__x86_64__) && !defined(__aarch64__) && !defined(__wasm_simd128__)
// A processor without kernels of its own.
const Kernels& KernelsFor(KeystreamKernel) {
  return PortableKernels();
}

std::vector<KeystreamKernel> DetectKernels() {
  return {KeystreamKernel::kPortable};
}
#endif

}  // namespace keystream_kernels

using namespace keystream_kernels;

std::vector<KeystreamKernel> AvailableKeystreamKernels() {
  static const std::vector<KeystreamKernel> kernels = DetectKernels();
  return kernels;
}

KeystreamKernel BestKeystreamKernel() {
  static const KeystreamKernel best = AvailableKeystreamKernels().back();
  return best;
}

void GenerateKeyBytes(KeyState& key, uint8_t* out, size_t count) {
  GenerateKeyBytes(key.key(), key, out, count, BestKeystreamKernel());
}

void GenerateKeyBytes(const DerivedKey& key, KeystreamState& stream, uint8_t* out, size_t count,
                      KeystreamKernel kernel) {
  const Kernels& kernels = KernelsFor(kernel);
  IndexLanes lanes;
  ComputeLanes(stream, lanes);
  // The rest of the current fill first.
  const size_t left_in_fill = (kIndexPoolSize - stream.readPos) / 8;
  const int first = static_cast<int>(std::min(left_in_fill, count));
  if (first > 0) {
    kernels.gather(stream.BitPool.data(), lanes, static_cast<int>(stream.readPos), first, out);
    stream.readPos += 8 * first;
    out += first;
    count -= first;
  }
  if (count == 0) return;

  // Only the fills these bytes need are drawn, so the state stays exact. They
  // go kFillBatch fills at a time. The coordinates of the next batch are
  // drawn before this one's bits are gathered, so that its pixels can be
  // fetched while they are; and all the pools of a batch are filled before
  // any is gathered from, so that no gather waits on its pixels. The
  // run-time generator's refills in between touch neither UniformGenerator
  // nor the pixels.
  const uint64_t fills = (count + kValuesPerFill - 1) / kValuesPerFill;
  const PixelSource pixels(key, kernels);
  alignas(64) uint32_t ring[2 * kMaxDraws + 16];
  alignas(64) uint8_t pools[kFillBatch][64];
  auto coordinates = [&](uint64_t fill) {
    return ring + (fill % (2 * kFillBatch)) * kDrawsPerFill;
  };
  auto draw = [&](uint64_t first_fill) {
    const int batch = static_cast<int>(std::min<uint64_t>(kFillBatch, fills - first_fill));
    // Batches start at multiples of kFillBatch: each is one piece of the ring.
    kernels.draw_coordinates(stream, key.width, key.height, coordinates(first_fill),
                             batch * kDrawsPerFill);
    return batch;
  };
  stream.genState1 = static_cast<int32_t>(Residue(stream.genState1, kModulus1));
  stream.genState2 = static_cast<int32_t>(Residue(stream.genState2, kModulus2));
  int batch = draw(0);
  for (int f = 0; f < batch; ++f) pixels.Prefetch(coordinates(f));
  for (uint64_t done = 0; done < fills;) {
    const uint64_t next = done + batch;
    const int next_batch = next < fills ? draw(next) : 0;
    for (int f = 0; f < batch; ++f) pixels.Fill(coordinates(done + f), pools[f]);
    for (int f = 0; f < batch; ++f) {
      if (f < next_batch) pixels.Prefetch(coordinates(next + f));
      if (stream.refillCount >= kFillsPerIndexPool) kernels.refill_index_pool(stream, lanes);
      ++stream.refillCount;
      const int take = static_cast<int>(std::min<size_t>(kValuesPerFill, count));
      kernels.gather(pools[f], lanes, 0, take, out);
      if (f == batch - 1) std::copy_n(pools[f], kBitPoolSize, stream.BitPool.begin());
      stream.readPos = 8 * take;
      out += take;
      count -= take;
    }
    done = next;
    batch = next_batch;
  }
}

}  // namespace varnoka

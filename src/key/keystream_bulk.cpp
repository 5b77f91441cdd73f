#include "key/keystream_bulk.h"

#include <algorithm>

#include "key/keystream.h"
#include "key/keystream_kernels.h"

namespace varnoka {

namespace keystream_kernels {

const JumpTables& JumpTables::Get() {
  static const JumpTables tables = [] {
    JumpTables t;
    uint64_t p1 = 1, p2 = 1;
    for (int k = 0; k < kMaxDraws; ++k) {
      p1 = p1 * 40014 % kModulus1;
      p2 = p2 * 40692 % kModulus2;
      t.power1[k] = static_cast<uint32_t>(p1);
      t.power2[k] = static_cast<uint32_t>(p2);
    }
    uint32_t a = 1, c = 0;
    for (int k = 0; k < kIndexPoolSize; ++k) {
      c = c * RuntimeRandom::kMultiplier + RuntimeRandom::kIncrement;
      a *= RuntimeRandom::kMultiplier;
      t.a[k] = a;
      t.c[k] = c;
    }
    return t;
  }();
  return tables;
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
    const uint32_t a = ReduceBelow2To31<85>(s1 * t.power1[k]);
    const uint32_t b = ReduceBelow2To31<249>(s2 * t.power2[k]);
    int32_t z = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    if (z < 1) z += static_cast<int32_t>(kModulus1 - 1);
    const double u = z * kUniformScale;
    xy[k] = static_cast<uint32_t>(u * (k % 2 == 0 ? width : height));
  }
  stream.genState1 = static_cast<int32_t>(ReduceBelow2To31<85>(s1 * t.power1[draws - 1]));
  stream.genState2 = static_cast<int32_t>(ReduceBelow2To31<249>(s2 * t.power2[draws - 1]));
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

// Where the pixels of the coming fills lie, and how to read them.
class PixelSource {
 public:
  explicit PixelSource(const KeyState& key)
      : key_(key),
        image_(key.keyImage),
        direct_(image_.GetWidth() == key.width && image_.GetHeight() == key.height),
        pixel_bytes_(image_.GetBpp() == 24 ? 3 : 1),
        // Only a picture that fits the first-level cache gains nothing from
        // being fetched ahead.
        prefetch_(direct_ && image_.Stride() * image_.GetHeight() > (size_t{32} << 10)) {}

  // Asks for the pixels of one fill ahead of their use. Inlined by force: GCC
  // takes a function that only prefetches for one without effects and drops
  // its calls.
  [[gnu::always_inline]] void Prefetch(const uint32_t* xy) const {
    if (!prefetch_) return;
    for (int n = 0; n < kPixelsPerFill; ++n) {
      __builtin_prefetch(image_.Row(xy[2 * n + 1]) + size_t{xy[2 * n]} * pixel_bytes_);
    }
  }

  // One BitPool fill from the coordinates of its 11 pixels.
  void Fill(const uint32_t* xy, uint8_t* bit_pool) const {
    const uint8_t offset = static_cast<uint8_t>(key_.BalanceOffset);
    for (int n = 0; n < kPixelsPerFill; ++n) {
      const uint32_t x = xy[2 * n], y = xy[2 * n + 1];
      const RGBQUAD px = direct_ ? image_.PixelInside(x, y) : image_.GetPixelColor(x, y, false);
      bit_pool[3 * n] = static_cast<uint8_t>(px.rgbRed + offset);
      bit_pool[3 * n + 1] = static_cast<uint8_t>(px.rgbGreen + offset);
      bit_pool[3 * n + 2] = static_cast<uint8_t>(px.rgbBlue + offset);
    }
  }

 private:
  const KeyState& key_;
  const Picture& image_;
  bool direct_;
  size_t pixel_bytes_;
  bool prefetch_;
};

}  // namespace

const Kernels& PortableKernels() {
  static const Kernels kernels = {&RefillIndexPoolPortable, &DrawCoordinatesPortable,
                                  &GatherPortable};
  return kernels;
}

}  // namespace keystream_kernels

using namespace keystream_kernels;

GatherKernel BestGatherKernel() {
  static const GatherKernel best = DetectBestKernel();
  return best;
}

void GenerateKeyBytes(KeyState& key, uint8_t* out, size_t count) {
  GenerateKeyBytes(key, key, out, count, BestGatherKernel());
}

void GenerateKeyBytes(const KeyState& key, KeystreamState& stream, uint8_t* out, size_t count,
                      GatherKernel kernel) {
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

  // Only the fills these bytes need are drawn, so the state stays exact. The
  // coordinates are drawn kFillBatch fills at a time into a ring of two
  // batches, and each fill's pixels are fetched kFetchAhead fills before use:
  // far enough to hide a picture far larger than the caches, near enough that
  // the fetches are not lost before use.
  constexpr int kFetchAhead = 8;
  const uint64_t fills = (count + kValuesPerFill - 1) / kValuesPerFill;
  const PixelSource pixels(key);
  alignas(64) uint32_t ring[2 * kMaxDraws + 16];
  auto coordinates = [&](uint64_t fill) {
    return ring + (fill % (2 * kFillBatch)) * kDrawsPerFill;
  };
  uint64_t drawn = 0;
  stream.genState1 = static_cast<int32_t>(Residue(stream.genState1, kModulus1));
  stream.genState2 = static_cast<int32_t>(Residue(stream.genState2, kModulus2));
  for (uint64_t f = 0; f < fills; ++f) {
    if (drawn < fills && f + kFetchAhead >= drawn) {
      // Batches start at multiples of kFillBatch, so each is one piece of the
      // ring. The run-time generator's refills in between do not touch
      // UniformGenerator's states.
      const int batch = static_cast<int>(std::min<uint64_t>(kFillBatch, fills - drawn));
      kernels.draw_coordinates(stream, key.width, key.height, coordinates(drawn),
                               batch * kDrawsPerFill);
      if (drawn == 0) {
        for (uint64_t g = 0; g < std::min<uint64_t>(kFetchAhead, batch); ++g) {
          pixels.Prefetch(coordinates(g));
        }
      }
      drawn += batch;
    }
    if (f + kFetchAhead < drawn) pixels.Prefetch(coordinates(f + kFetchAhead));
    if (stream.refillCount >= kFillsPerIndexPool) kernels.refill_index_pool(stream, lanes);
    pixels.Fill(coordinates(f), stream.BitPool.data());
    ++stream.refillCount;
    const int take = static_cast<int>(std::min<size_t>(kValuesPerFill, count));
    kernels.gather(stream.BitPool.data(), lanes, 0, take, out);
    stream.readPos = 8 * take;
    out += take;
    count -= take;
  }
}

}  // namespace varnoka

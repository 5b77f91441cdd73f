// SPDX-License-Identifier: Apache-2.0
// The engine's speed as WebAssembly without a browser: encrypts and decrypts
// a file held in memory under node, one thread, as the page's worker runs
// the engine but with none of the page's reading and writing. Built on
// request in the web edition's tree (target varnoka_wasm_engine_driver).
//
// usage: node --no-experimental-fetch varnoka_wasm_engine_driver.js
//          KEY_PICTURE [MIB] [ROUNDS] [parts]
// Prints the MB/s of each round and a checksum of the container, which must
// be the same for every build of the same engine, with any kernels; with
// "parts", then the time of each part of the work with the portable code and
// with the best kernels, for 16 MiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cipher/fast_block_transform.h"
#include "cipher/file_drivers.h"
#include "cipher/stream_files.h"
#include "key/key_derivation.h"
#include "key/key_image.h"
#include "key/keystream_bulk.h"
#include "key/keystream_kernels.h"
#include "platform/cpu_features.h"

namespace varnoka {
namespace {

// A batch size like the page's reads.
constexpr size_t kBatch = size_t{4} << 20;

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  long Read(uint8_t* buffer, size_t capacity) override {
    const size_t n = std::min({capacity, kBatch, bytes_.size() - done_});
    std::copy_n(bytes_.data() + done_, n, buffer);
    done_ += n;
    return static_cast<long>(n);
  }
  std::optional<uint64_t> Size() const override { return bytes_.size(); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t done_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::vector<uint8_t>& bytes) : bytes_(bytes) { bytes_.clear(); }
  bool Write(const uint8_t* data, size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
  }
  bool Finish() override { return true; }
  void Abandon() override { bytes_.clear(); }

 private:
  std::vector<uint8_t>& bytes_;
};

// Two files by name: "plain" and "container", each read from or written to
// its buffer.
class MemoryFiles final : public StreamFileSystem {
 public:
  std::vector<uint8_t> plain, container, restored;

 protected:
  std::unique_ptr<ByteSource> OpenSource(const std::string& name) override {
    return std::make_unique<MemorySource>(name == "plain" ? plain : container);
  }
  std::unique_ptr<ByteSink> OpenSink(const std::string& name) override {
    return std::make_unique<MemorySink>(name == "plain.ncr" ? container : restored);
  }
};

class Services final : public DriverServices {
 public:
  explicit Services(std::string destination) : destination_(std::move(destination)) {}
  std::optional<std::string> AskDestination(DestinationKind) override { return destination_; }
  void Finished(const DriverReport&) override {}

 private:
  std::string destination_;
};

// FNV-1a, enough to see that two builds wrote the same container.
uint64_t Checksum(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037u;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211u;
  return h;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The fastest of three runs of `work`: the machine may be shared.
template <typename Work>
double Fastest(Work work) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    work();
    best = std::min(best, Seconds(t));
  }
  return best;
}

// The parts of a run one at a time, for `bytes` of data: the key bytes its
// blocks draw, their slot arrays, their transform; and the key stream's
// kernels, each called as often as those key bytes call it.
void TimeParts(const DerivedKey& key, size_t bytes) {
  using namespace keystream_kernels;
  const size_t blocks = bytes / kDataBlockSize;
  const size_t key_bytes = blocks * kFullBlockKeyBytes;
  std::vector<uint8_t> slots(key_bytes), data(bytes, 0x5A);
  std::printf("parts for %zu MiB, fastest of 3:\n", bytes >> 20);
  const Picture& picture = key.keyImage;
  const int pixel_bytes = picture.GetBpp() == 24 ? 3 : 1;
  const size_t stride = size_t{picture.GetWidth()} * pixel_bytes;
  const PixelGrid grid{picture.Row(0),
                       stride,
                       stride * picture.GetHeight(),
                       pixel_bytes,
                       picture.Palette().data(),
                       static_cast<uint8_t>(key.BalanceOffset)};
  const uint64_t fills = key_bytes / kValuesPerFill;
  unsigned sum = 0;
  for (KeystreamKernel kernel : AvailableKeystreamKernels()) {
    KeystreamState stream = ResetKey(key);
    const double generate = Fastest([&] {
      KeystreamState copy = stream;
      GenerateKeyBytes(key, copy, slots.data(), slots.size(), kernel);
    });
    const Kernels& k = KernelsFor(kernel);
    IndexLanes lanes{};
    alignas(64) uint32_t xy[kMaxDraws + 16];
    alignas(64) uint8_t pool[64] = {};
    uint8_t out[kValuesPerFill];
    stream.genState1 = static_cast<int32_t>(Residue(stream.genState1, kModulus1));
    stream.genState2 = static_cast<int32_t>(Residue(stream.genState2, kModulus2));
    const double refill = Fastest([&] {
      for (uint64_t f = 0; f < fills / kFillsPerIndexPool; ++f) k.refill_index_pool(stream, lanes);
    });
    const double draw = Fastest([&] {
      for (uint64_t f = 0; f < fills; f += kFillBatch) {
        k.draw_coordinates(stream, key.width, key.height, xy, kMaxDraws);
      }
    });
    const double fill = Fastest([&] {
      for (uint64_t f = 0; f < fills; ++f) {
        k.fill_bit_pool(grid, xy + (f % kFillBatch) * kDrawsPerFill, pool);
      }
    });
    const double gather = Fastest([&] {
      for (uint64_t f = 0; f < fills; ++f) {
        k.gather(pool, lanes, 0, kValuesPerFill, out);
        sum += out[f % kValuesPerFill];
      }
    });
    std::printf(
        "  key stream, %s: GenerateKeyBytes %.3f s; alone: refill %.3f s, draw %.3f s, "
        "fill %.3f s, gather %.3f s\n",
        kernel == KeystreamKernel::kPortable ? "portable" : "best", generate, refill, draw, fill,
        gather);
  }
  ByteTables tables = ByteTables::From(ResetKey(key).tables);
  for (size_t b = 0; b < blocks; ++b) {
    EmitSlotArrays(tables, slots.data() + b * kFullBlockKeyBytes, kDataBlockSize);
  }
  for (BlockKernel kernel : {BlockKernel::kPortable, BlockKernel::kBest}) {
    for (CipherDirection direction : {CipherDirection::kEncrypt, CipherDirection::kDecrypt}) {
      const double transform = Fastest([&] {
        TransformWithSlotArrays(direction, slots.data(), data.data(), data.size(), kernel);
      });
      std::printf("  transform, %s, %s: %.3f s\n",
                  kernel == BlockKernel::kPortable ? "portable" : "best",
                  direction == CipherDirection::kEncrypt ? "encrypt" : "decrypt", transform);
    }
  }
  // Printed, so that the compiler keeps the gathers.
  std::printf("  (gathered: %u)\n", sum & 1);
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s KEY_PICTURE [MIB] [ROUNDS] [parts]\n", argv[0]);
    return 2;
  }
  const size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<uint8_t> picture_bytes{std::istreambuf_iterator<char>(file), {}};
  Picture picture;
  if (!LoadKeyPicture(picture, picture_bytes.data(), picture_bytes.size(), argv[1]).ok()) {
    std::fprintf(stderr, "the key picture does not load\n");
    return 1;
  }
  const std::shared_ptr<const DerivedKey> key = DeriveKey(std::move(picture));
  MemoryFiles files;
  files.plain.resize(mib << 20);
  uint32_t x = 12345;
  for (uint8_t& b : files.plain) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 16);
  }
  files.container.reserve(files.plain.size() + (size_t{1} << 20));
  files.restored.reserve(files.plain.size());
  std::printf("kernels: %s, %zu MiB\n", CpuLevelName(UsableCpuLevel()), mib);
  for (int round = 0; round < rounds; ++round) {
    Services encrypt_services("plain.ncr");
    const auto t0 = Clock::now();
    const DriverOutcome encrypted =
        EncryptFile(*key, encrypt_services, "plain", "bin", files, {.threads = 1});
    const auto t1 = Clock::now();
    Services decrypt_services("restored");
    const DriverOutcome decrypted =
        DecryptFile(*key, decrypt_services, "container", files, {.threads = 1});
    const auto t2 = Clock::now();
    if (encrypted != DriverOutcome::kSucceeded || decrypted != DriverOutcome::kSucceeded ||
        files.restored != files.plain) {
      std::fprintf(stderr, "the round trip failed (%d, %d)\n", static_cast<int>(encrypted),
                   static_cast<int>(decrypted));
      return 1;
    }
    const double mb = static_cast<double>(files.plain.size()) / 1e6;
    const double encrypt_s = std::chrono::duration<double>(t1 - t0).count();
    const double decrypt_s = std::chrono::duration<double>(t2 - t1).count();
    std::printf("encrypt %.1f MB/s (%.2f s), decrypt %.1f MB/s (%.2f s), container %016llx\n",
                mb / encrypt_s, encrypt_s, mb / decrypt_s, decrypt_s,
                static_cast<unsigned long long>(Checksum(files.container)));
  }
  if (argc > 4 && std::string(argv[4]) == "parts") TimeParts(*key, size_t{16} << 20);
  return 0;
}

}  // namespace
}  // namespace varnoka

int main(int argc, char** argv) {
  return varnoka::Run(argc, argv);
}

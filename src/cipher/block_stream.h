// The blocks of one container, in order, with their key bytes made ahead in
// bulk. When a run is long enough to pay for it, a second thread makes the key
// bytes while this one builds permutations and transforms blocks; the key
// state's keystream fields then belong to that thread and the tables to this
// one, and after the run the keystream stands somewhere past the last block
// (every run starts from ResetKey anyway).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "cipher/fast_block_transform.h"
#include "key/key_state.h"

namespace varnoka {

class BlockStream {
 public:
  enum class Direction { kEncrypt, kDecrypt };

  BlockStream(KeyState& key, Direction direction);
  // Writes the evolved tables back to the key.
  ~BlockStream();
  BlockStream(const BlockStream&) = delete;
  BlockStream& operator=(const BlockStream&) = delete;

  // One block of 1 to 256 bytes.
  void Block(const uint8_t* in, int n, uint8_t* out);

  // `size` bytes as blocks of 256 and, if size is not a multiple of 256, one
  // shorter final block.
  void Blocks(const uint8_t* in, size_t size, uint8_t* out);

  // Starts making key bytes on a second thread; worth it once a run is known
  // to go on for megabytes.
  void RunAhead();

 private:
  // The next `count` key bytes, contiguous; valid until the next call.
  const uint8_t* TakeKeyBytes(size_t count);
  void Produce();

  KeyState& key_;
  Direction direction_;
  // The key tables for the length of the run; written back when it ends.
  ByteTables tables_;
  std::vector<uint8_t> scratch_;

  // Ahead mode: buffers filled by the producer in turn.
  static constexpr int kBuffers = 3;
  std::thread producer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> buffers_[kBuffers];
  bool full_[kBuffers] = {};
  bool stopping_ = false;
  int consuming_ = 0;     // the buffer the consumer reads
  size_t consumed_ = 0;   // bytes of it already taken
  bool holding_ = false;  // the consumer holds buffer `consuming_`
};

}  // namespace varnoka

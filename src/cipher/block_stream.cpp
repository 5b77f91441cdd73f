#include "cipher/block_stream.h"

#include <algorithm>
#include <cstring>

#include "cipher/fast_block_transform.h"
#include "key/keystream_bulk.h"

namespace varnoka {
namespace {

// Key bytes per producer buffer: those of 2048 full blocks (512 KiB of data).
constexpr size_t kAheadBytes = 2048 * KeyBytesForBlock(256);

}  // namespace

BlockStream::BlockStream(KeyState& key, Direction direction)
    : key_(key), direction_(direction), tables_(ByteTables::From(key.tables)) {}

BlockStream::~BlockStream() {
  tables_.StoreTo(key_.tables);
  if (!producer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  producer_.join();
}

void BlockStream::RunAhead() {
  if (producer_.joinable()) return;
  for (auto& b : buffers_) b.resize(kAheadBytes);
  producer_ = std::thread([this] { Produce(); });
}

void BlockStream::Produce() {
  for (int next = 0;; next = (next + 1) % kBuffers) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !full_[next]; });
      if (stopping_) return;
    }
    GenerateKeyBytes(key_, buffers_[next].data(), kAheadBytes);
    {
      std::lock_guard lock(mutex_);
      full_[next] = true;
    }
    changed_.notify_all();
  }
}

const uint8_t* BlockStream::TakeKeyBytes(size_t count) {
  if (!producer_.joinable()) {
    scratch_.resize(std::max(scratch_.size(), count));
    GenerateKeyBytes(key_, scratch_.data(), count);
    return scratch_.data();
  }
  // Ahead mode: the bytes may straddle the end of one buffer and the start of
  // the next, in which case they are copied together. A spent buffer is handed
  // back only on the next call, since the block may still be reading it.
  if (scratch_.size() < count) scratch_.resize(count);
  size_t copied = 0;
  while (copied < count) {
    if (holding_ && consumed_ == kAheadBytes) {
      {
        std::lock_guard lock(mutex_);
        full_[consuming_] = false;
      }
      changed_.notify_all();
      holding_ = false;
      consuming_ = (consuming_ + 1) % kBuffers;
    }
    if (!holding_) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return full_[consuming_]; });
      holding_ = true;
      consumed_ = 0;
    }
    const size_t here = std::min(count - copied, kAheadBytes - consumed_);
    const uint8_t* from = buffers_[consuming_].data() + consumed_;
    consumed_ += here;
    if (here == count) return from;
    std::memcpy(scratch_.data() + copied, from, here);
    copied += here;
  }
  return scratch_.data();
}

void BlockStream::Block(const uint8_t* in, int n, uint8_t* out) {
  const uint8_t* key_bytes = TakeKeyBytes(KeyBytesForBlock(n));
  if (direction_ == Direction::kEncrypt) {
    EncryptBlockWithKeyBytes(tables_, key_bytes, in, n, out);
  } else {
    DecryptBlockWithKeyBytes(tables_, key_bytes, in, n, out);
  }
}

void BlockStream::Blocks(const uint8_t* in, size_t size, uint8_t* out) {
  for (size_t pos = 0; pos < size; pos += 256) {
    const int n = static_cast<int>(std::min<size_t>(256, size - pos));
    Block(in + pos, n, out + pos);
  }
}

}  // namespace varnoka

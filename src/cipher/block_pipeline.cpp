// SPDX-License-Identifier: Apache-2.0
#include "cipher/block_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cipher/container_format.h"
#include "cipher/driver_threads.h"
#include "key/keystream_bulk.h"
#include "key/keystream_jump.h"

namespace varnoka {
namespace {

// A batch: 128 KiB of data and its 384 KiB of key bytes, small enough to stay
// in a core's second-level cache while it is worked on.
constexpr size_t kBatchBlocks = 512;
// Batches in flight at most, whatever the thread count: 48 MiB.
constexpr size_t kMaxBatchesInFlight = 96;
// Batches in flight for each thread, and a few more: enough that no thread
// waits for the reader or the writer while the batch before it is finished.
constexpr size_t kBatchesPerThread = 4;
constexpr size_t kSpareBatches = 4;
// Helper threads start once the input is known to hold at least this many
// batches (or two have been read): below that they cost more than they give.
constexpr uint64_t kBatchesThatPayForHelpers = 3;

// Key bytes of `size` bytes of data in full data blocks and a shorter last one.
uint64_t KeyBytesForData(uint64_t size) {
  const uint64_t rest = size % kDataBlockSize;
  return size / kDataBlockSize * kFullBlockKeyBytes +
         (rest ? KeyBytesForBlock(static_cast<int>(rest)) : 0);
}

struct Batch {
  // Changed under the run's lock; one thread at a time works on a batch.
  // kKeyed: its key bytes are made and it waits for the serial stage;
  // kEmitted: its slot arrays are made and it waits for a thread.
  enum class Stage { kFree, kRead, kWorking, kKeyed, kEmitted, kTransformed, kWritten };
  Stage stage = Stage::kFree;
  uint64_t number = 0;  // batch number within the run
  size_t size = 0;      // data bytes
  int keyed_by = 0;     // the thread whose caches hold its key bytes
  std::unique_ptr<uint8_t[]> data;
  std::unique_ptr<uint8_t[]> key_bytes;  // becomes the slot arrays
};

// How the bytes come and go. A regular file is read and written at each
// batch's place by the thread that owns the batch, so that no single thread
// carries all the input and output; a stream (a pipe, a terminal) is read
// and written in order by the calling thread.
struct Access {
  std::optional<uint64_t> positioned_input;  // the bytes ReadAt gives
  bool positioned_output = false;
};

class PipelineRun {
 public:
  PipelineRun(KeyState& run, CipherDirection direction, ByteTables& tables, int threads,
              uint64_t expected, Access access, InputFile& in, OutputFile& out)
      : run_(run),
        direction_(direction),
        tables_(tables),
        start_(run),
        threads_(threads),
        // A file known to be small gets a batch of its own size.
        batch_blocks_(expected > 0 ? static_cast<size_t>(std::clamp<uint64_t>(
                                         expected / kDataBlockSize + 1, 1, kBatchBlocks))
                                   : kBatchBlocks),
        expected_(expected),
        positioned_input_(access.positioned_input.has_value()),
        positioned_output_(access.positioned_output),
        input_size_(access.positioned_input.value_or(0)),
        batches_((input_size_ + Capacity() - 1) / Capacity()),
        in_(in),
        out_(out),
        slots_(threads == 1 ? 1
                            : std::min<size_t>(
                                  kBatchesPerThread * static_cast<size_t>(threads) + kSpareBatches,
                                  kMaxBatchesInFlight)) {}

  ~PipelineRun() { StopHelpers(); }

  BlockPipeline::End Go(const std::function<bool(uint64_t)>& between) {
    std::unique_lock lock(mutex_);
    if (positioned_input_ && PaysForHelpers()) {
      lock.unlock();
      StartHelpers();
      lock.lock();
    }
    const Batch::Stage finished =
        positioned_output_ ? Batch::Stage::kWritten : Batch::Stage::kTransformed;
    for (;;) {
      if (end_ != BlockPipeline::End::kDone) break;
      // The oldest batch leaves in order: written here when the output is a
      // stream, and told to `between` either way, so that the count it sees
      // only grows and has no gap.
      Batch& oldest = Slot(next_write_);
      if (oldest.stage == finished && oldest.number == next_write_) {
        lock.unlock();
        const bool written = positioned_output_ || out_.Write(oldest.data.get(), oldest.size);
        written_ += oldest.size;
        const bool go_on = written && between(written_);
        lock.lock();
        oldest.stage = Batch::Stage::kFree;
        ++next_write_;
        if (!written) end_ = BlockPipeline::End::kWriteFailed;
        if (written && !go_on) end_ = BlockPipeline::End::kStopped;
        changed_.notify_all();
        continue;
      }
      if (!positioned_input_ && !input_ended_ && next_read_ < next_write_ + slots_.size()) {
        Batch& batch = Slot(next_read_);
        lock.unlock();
        const long got = Read(batch);
        lock.lock();
        if (got < 0) {
          end_ = BlockPipeline::End::kReadFailed;
          continue;
        }
        const bool full = static_cast<size_t>(got) == Capacity();
        input_ended_ = !full;
        if (got > 0) {
          batch.number = next_read_++;
          batch.size = static_cast<size_t>(got);
          batch.stage = Batch::Stage::kRead;
          changed_.notify_all();
        }
        if (full && PaysForHelpers()) {
          lock.unlock();
          StartHelpers();
          lock.lock();
        }
        continue;
      }
      if (positioned_input_ ? next_write_ == batches_ : input_ended_ && next_write_ == next_read_) {
        // Every batch read at its place: the file must still be the one
        // they were read from.
        if (positioned_input_) {
          lock.unlock();
          const bool unchanged = in_.ReadAtEnded();
          lock.lock();
          if (!unchanged) end_ = BlockPipeline::End::kReadFailed;
        }
        break;
      }
      if (Work(lock, 0)) continue;
      changed_.wait(lock);
    }
    const BlockPipeline::End end = end_;
    lock.unlock();
    StopHelpers();
    if (end == BlockPipeline::End::kDone) {
      // The key as the plain block cipher leaves it: tables after the last
      // block (the serial stage has run them through every block) and the
      // keystream past the last key byte.
      SkipKeyBytes(run_.key(), run_, KeyBytesForData(written_));
    }
    return end;
  }

 private:
  size_t Capacity() const { return batch_blocks_ * kDataBlockSize; }
  Batch& Slot(uint64_t number) { return slots_[number % slots_.size()]; }

  void Allocate(Batch& batch) const {
    if (batch.data) return;
    batch.data.reset(new uint8_t[Capacity()]);
    batch.key_bytes.reset(new uint8_t[batch_blocks_ * kFullBlockKeyBytes]);
  }

  long Read(Batch& batch) {
    Allocate(batch);
    // Reads until the batch is full or the input ends: block boundaries
    // depend only on the position in the stream, never on how reads split it.
    size_t got = 0;
    while (got < Capacity()) {
      const long n = in_.Read(batch.data.get() + got, Capacity() - got);
      if (n < 0) return -1;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
  }

  // Threads pay once the run is known to go on for several batches.
  bool PaysForHelpers() const {
    return threads_ > 1 && helpers_.empty() &&
           (next_read_ >= 2 || expected_ >= kBatchesThatPayForHelpers * Capacity());
  }

  void StartHelpers() {
    for (int i = 1; i < threads_; ++i) {
      try {
        helpers_.emplace_back([this, i] { Help(i); });
      } catch (const std::system_error&) {
        break;  // fewer threads, same result
      }
    }
  }

  void StopHelpers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : helpers_) t.join();
    helpers_.clear();
  }

  void Help(int me) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!Work(lock, me)) changed_.wait(lock);
    }
  }

  // Whether a batch can be started now: one read in order and waiting, or
  // the next of a positioned input, once its slot is free.
  bool CanStart() const {
    if (end_ != BlockPipeline::End::kDone) return false;
    if (!positioned_input_) return next_start_ < next_read_;
    return next_start_ < batches_ && next_start_ < next_write_ + slots_.size();
  }

  void Fail(BlockPipeline::End end) {
    if (end_ == BlockPipeline::End::kDone) end_ = end;
    changed_.notify_all();
  }

  // One step of a run for thread `me`: transforms a batch whose slot arrays
  // are made, or makes the key bytes of the oldest batch not yet started. A
  // thread never waits for the serial stage's turn: whichever thread makes
  // the next batch ready runs the stage for it and for every batch after it
  // that is ready too, and the thread that made a batch's key bytes goes on
  // with later batches meanwhile instead of idling until the batch ahead of
  // its own has its key bytes. False when nothing can be done now.
  bool Work(std::unique_lock<std::mutex>& lock, int me) {
    if (end_ != BlockPipeline::End::kDone) return false;
    // A batch this thread keyed first, whose data its caches still hold;
    // another thread's only when no batch can be started, since slots
    // come free only as batches finish.
    Batch* other = nullptr;
    for (uint64_t n = next_write_; n < next_emit_; ++n) {
      Batch& batch = Slot(n);
      if (batch.stage != Batch::Stage::kEmitted) continue;
      if (batch.keyed_by == me) return Finish(lock, batch);
      if (other == nullptr) other = &batch;
    }
    if (CanStart()) return Start(lock, me);
    return other != nullptr && Finish(lock, *other);
  }

  // Takes the oldest batch not yet started: its bytes when they are read at
  // their place, then its key bytes.
  bool Start(std::unique_lock<std::mutex>& lock, int me) {
    const uint64_t number = next_start_++;
    Batch& batch = Slot(number);
    if (positioned_input_) {
      batch.number = number;
      batch.size = static_cast<size_t>(std::min<uint64_t>(Capacity(), input_size_ - Offset(batch)));
    }
    batch.stage = Batch::Stage::kWorking;
    lock.unlock();
    bool read = true;
    if (positioned_input_) {
      Allocate(batch);
      read = in_.ReadAt(batch.data.get(), batch.size, Offset(batch));
    }
    if (read) MakeKeyBytes(batch);
    lock.lock();
    if (!read) {
      Fail(BlockPipeline::End::kReadFailed);
      return true;
    }
    batch.stage = Batch::Stage::kKeyed;
    batch.keyed_by = me;
    EmitReady(lock);
    return true;
  }

  // The serial stage for the batches ready for it, in order; one thread at
  // a time runs it, and a batch keyed while it runs is taken in the same go.
  void EmitReady(std::unique_lock<std::mutex>& lock) {
    while (!emitting_ && end_ == BlockPipeline::End::kDone) {
      Batch& batch = Slot(next_emit_);
      if (batch.stage != Batch::Stage::kKeyed || batch.number != next_emit_) return;
      emitting_ = true;
      lock.unlock();
      EmitSlots(batch);
      lock.lock();
      emitting_ = false;
      batch.stage = Batch::Stage::kEmitted;
      ++next_emit_;
      changed_.notify_all();
    }
  }

  // The transform of a batch whose slot arrays are made, and its write at
  // its place.
  bool Finish(std::unique_lock<std::mutex>& lock, Batch& batch) {
    batch.stage = Batch::Stage::kWorking;
    lock.unlock();
    TransformWithSlotArrays(direction_, batch.key_bytes.get(), batch.data.get(), batch.size);
    const bool written =
        !positioned_output_ || out_.WriteAt(batch.data.get(), batch.size, Offset(batch));
    lock.lock();
    if (!written) {
      Fail(BlockPipeline::End::kWriteFailed);
      return true;
    }
    batch.stage = positioned_output_ ? Batch::Stage::kWritten : Batch::Stage::kTransformed;
    changed_.notify_all();
    return true;
  }

  // Every batch but the last is full, however the input came.
  uint64_t Offset(const Batch& batch) const { return batch.number * Capacity(); }

  // Straight from the run's first key byte to the batch's.
  void MakeKeyBytes(Batch& batch) const {
    KeystreamState stream = start_;
    SkipKeyBytes(run_.key(), stream, batch.number * batch_blocks_ * kFullBlockKeyBytes);
    // A batch's key bytes fit in memory, which it was given.
    GenerateKeyBytes(run_.key(), stream, batch.key_bytes.get(),
                     static_cast<size_t>(KeyBytesForData(batch.size)));
  }

  void EmitSlots(Batch& batch) {
    for (size_t pos = 0; pos < batch.size; pos += kDataBlockSize) {
      const int n = static_cast<int>(std::min<size_t>(kDataBlockSize, batch.size - pos));
      EmitSlotArrays(tables_, batch.key_bytes.get() + pos / kDataBlockSize * kFullBlockKeyBytes, n);
    }
  }

  KeyState& run_;  // its keystream moves only once the run has ended
  const CipherDirection direction_;
  ByteTables& tables_;  // only the serial stage touches it
  const KeystreamState start_;
  const int threads_;
  const size_t batch_blocks_;
  const uint64_t expected_;
  const bool positioned_input_;
  const bool positioned_output_;
  const uint64_t input_size_;  // with a positioned input
  const uint64_t batches_;     // with a positioned input
  InputFile& in_;
  OutputFile& out_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch> slots_;
  std::vector<std::thread> helpers_;
  // Batch numbers: read in order so far, next to start, next for the serial
  // stage, next to leave.
  uint64_t next_read_ = 0;
  uint64_t next_start_ = 0;
  uint64_t next_emit_ = 0;
  uint64_t next_write_ = 0;
  bool input_ended_ = false;
  bool emitting_ = false;  // a thread is in the serial stage
  bool stopping_ = false;
  uint64_t written_ = 0;
  BlockPipeline::End end_ = BlockPipeline::End::kDone;
};

}  // namespace

BlockPipeline::BlockPipeline(KeyState run, CipherDirection direction, int threads)
    : run_(std::move(run)),
      direction_(direction),
      threads_(DriverThreads(threads)),
      tables_(ByteTables::From(run_.tables)) {}

KeyState BlockPipeline::State() const {
  KeyState state = run_;
  tables_.StoreTo(state.tables);
  return state;
}

void BlockPipeline::Block(const uint8_t* in, int n, uint8_t* out) {
  uint8_t key_bytes[kFullBlockKeyBytes];
  GenerateKeyBytes(run_, key_bytes, KeyBytesForBlock(n));
  if (direction_ == CipherDirection::kEncrypt) {
    EncryptBlockWithKeyBytes(tables_, key_bytes, in, n, out);
  } else {
    DecryptBlockWithKeyBytes(tables_, key_bytes, in, n, out);
  }
}

BlockPipeline::End BlockPipeline::Run(InputFile& in, OutputFile& out, uint64_t expected,
                                      const std::function<bool(uint64_t)>& between) {
  const Access access{in.Remaining(), out.WritesAnywhere()};
  return PipelineRun(run_, direction_, tables_, threads_,
                     access.positioned_input.value_or(expected), access, in, out)
      .Go(between);
}

}  // namespace varnoka

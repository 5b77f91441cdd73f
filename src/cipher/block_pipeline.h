// SPDX-License-Identifier: Apache-2.0
// The blocks of one container, spread over threads. The keystream depends
// only on the key and every position of it can be reached directly, so the
// key bytes of any batch of blocks can be made on any thread. The table
// evolution is the only chain from block to block; it is the one serial
// stage, run batch after batch, and it leaves each block its slot arrays. The
// placements and transforms of a batch then depend on nothing else. A
// regular file is read and written at each batch's place by the thread that
// carries the batch; a stream (a pipe, a terminal) is read and written by
// the calling thread, in order.
//
//   read (at its place, or caller in order) -> key bytes
//     -> slot arrays (in batch order) -> transform
//     -> write (at its place, or caller in order)
//
// The thread that makes a batch's key bytes transforms it too, so its data
// stays in that processor's caches, unless nothing else is left to do. No
// thread waits for the serial stage: whichever thread makes the next batch
// ready runs it, and the others go on with later batches. The calling thread
// reports the batches done in order, so the count it reports has no gap
// before it.
// Memory is bounded by the number of batches in flight, whatever the size of
// the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cipher/fast_block_transform.h"
#include "files/file_io.h"
#include "key/key_state.h"

namespace varnoka {

class BlockPipeline {
 public:
  // threads: the threads a run uses, the caller's included, as
  // DriverThreads reads it; 1 keeps everything on the calling thread.
  // Takes over `run`, a run state as ResetKey made it or as blocks of the
  // same container on the plain path left it.
  BlockPipeline(KeyState run, CipherDirection direction, int threads = 0);
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // One block of 1 to 256 bytes on the calling thread, before Run: the
  // container's marker and extension blocks. in and out may be the same.
  void Block(const uint8_t* in, int n, uint8_t* out);

  enum class End { kDone, kReadFailed, kWriteFailed, kStopped };

  // Transforms the rest of `in` into `out` as data blocks: blocks of 256 and
  // a shorter final block. `expected` is the size the input is likely to
  // have (0 when unknown); it only sizes the buffers and says when threads
  // pay; an input that can be read at any place (InputFile::Remaining) gives
  // its own. `between` runs on the calling thread after each batch is
  // written, with the bytes written so far with no gap before them; when it
  // returns false the run stops. On kDone the key is
  // left as the plain block cipher would leave it.
  End Run(InputFile& in, OutputFile& out, uint64_t expected,
          const std::function<bool(uint64_t done)>& between);

  // The run state as the plain block cipher would leave it after the blocks
  // so far; after a Run that did not end in kDone, the tables are right and
  // the keystream stands anywhere.
  KeyState State() const;

 private:
  KeyState run_;
  CipherDirection direction_;
  int threads_;
  ByteTables tables_;
};

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// What a load says beyond success or failure, as values: the front ends turn
// them into words.
#pragma once

#include <cstdint>

namespace varnoka {

// Why a decoder, or a whole load, gave no picture.
enum class DecodeStatus {
  kOk,
  kNotThisFormat,  // the signature does not match: try the next decoder
  kTruncated,      // the data ends before what the headers promise
  kCorrupt,        // the headers or the coded data contradict themselves
  kUnsupported,    // a valid file of a variant we do not decode
  kBadSize,        // the size is zero, overflows, or is more than the data can hold
  kOutOfMemory,    // the pixels, or a library's state, need more memory than there is
  kUnreadable,     // the file does not open, or is not a file
  kTooLarge,       // more pixels than allowed: Picture::kMaxPixels, or the caller's limit
  kTooSlow,        // drawing it took longer than its time limit (a metafile's renderer)
};

// Memory a picture's pixels need and what the process could give them.
struct MemoryShortfall {
  uint64_t needed = 0;
  uint64_t available = 0;
};

// A picture refused for its size alone, with kTooLarge.
struct PixelExcess {
  uint64_t pixels = 0;  // what the file declares
  uint64_t limit = 0;   // what was allowed
};

// Why the file itself did not open, with kUnreadable, found by the one open
// a load makes: a front end words it without opening the file again, which
// for a FIFO would wait for a writer forever.
struct OpenFailure {
  int system_error = 0;           // errno of the open or the read, when one failed
  bool not_regular_file = false;  // a folder, FIFO, device or socket
};

struct LoadReport {
  // kOk after a success. After a failure, the most telling reason: that of
  // the first decoder that took the file for its own, or kNotThisFormat when
  // none did. GetLastError keeps its message.
  DecodeStatus status = DecodeStatus::kOk;
  // A success on a file that ends before its picture does: the decoder
  // filled in what is missing, so the pixels are this file's own and a
  // complete copy of the picture would give other ones.
  bool incomplete = false;
  MemoryShortfall shortfall;  // with kOutOfMemory
  OpenFailure open_failure;   // with kUnreadable
  PixelExcess excess;         // with kTooLarge
};

}  // namespace varnoka

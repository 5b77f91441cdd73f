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
  kTooLarge,       // the size is zero, overflows, or exceeds Picture::kMaxPixels
  kOutOfMemory,    // the pixels need more memory than the process can have
  kUnreadable,     // the file does not open, or is not a file
};

// Memory a picture's pixels need and what the process could give them.
struct MemoryShortfall {
  uint64_t needed = 0;
  uint64_t available = 0;
};

struct LoadReport {
  // kOk after a success. After a failure, the reason of the decoder tried
  // first, whose message GetLastError keeps.
  DecodeStatus status = DecodeStatus::kOk;
  // A success on a file that ends before its picture does: the decoder
  // filled in what is missing, so the pixels are this file's own and a
  // complete copy of the picture would give other ones.
  bool incomplete = false;
  MemoryShortfall shortfall;  // with kOutOfMemory
};

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// What a load or a decoder gives back: success, or why there is no picture,
// as values. The front ends turn them into words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "files/file_io.h"

namespace varnoka {

// Why a decoder, or a whole load, gave no picture.
enum class DecodeStatus {
  kOk,
  kNotThisFormat,  // the signature does not match: try the next decoder
  kTruncated,      // the data ends before what the headers promise
  kCorrupt,        // the headers or the coded data contradict themselves
  kUnsupported,  // a valid file of a variant we do not decode, or one the renderer gave no page for
  kBadSize,      // the size is zero, overflows, or is more than the data can hold
  kOutOfMemory,  // the pixels, or a library's state, need more memory than there is
  kUnreadable,   // the file does not open, is not a file, or was cut short while read
  kTooLarge,     // more pixels than allowed: Picture::kMaxPixels, or the caller's limit
  kTooSlow,      // drawing it took longer than its time limit (a metafile's renderer)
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

// How a renderer process (the metafile renderer) ended.
enum class RenderOutcome {
  kRendered,
  kNoRenderer,  // the program could not be started
  kRefused,     // it exited with a code other than 0: see exit_code
  kCrashed,     // a signal ended it (a fault, its CPU limit, the filter): see signal
  kTimedOut,    // it ran past the wall-clock limit and was killed
  kBadReply,    // it exited cleanly without a well-formed reply
};

// A renderer that gave no page, as the loading process saw it end.
struct RendererEnd {
  RenderOutcome outcome = RenderOutcome::kNoRenderer;
  int exit_code = 0;  // with kRefused; -1 when it neither exited nor was signalled
  int signal = 0;     // with kCrashed
};

// The outcome of a load, of a decoder and of making a picture's pixels.
struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  // The decoder's own note on what it found (the field that was wrong, a
  // library's message), which a front end may add to its words for the
  // status. Never the reason itself, and may be empty.
  std::string detail;
  // A success on a file that ends before its picture does: the decoder
  // filled in what is missing, so the pixels are this file's own and a
  // complete copy of the picture would give other ones.
  bool incomplete = false;
  MemoryShortfall shortfall;  // with kOutOfMemory, when it was weighed before allocating
  PixelExcess excess;         // with kTooLarge
  // With kUnreadable: why the file did not open (the errno, or not a regular
  // file), or kChanged when it was cut short while read. Found by the one
  // open a load makes, so a front end words it without opening the file
  // again, which for a FIFO would wait for a writer forever.
  FileError file_error;
  // A metafile whose renderer gave no page: how the renderer ended.
  std::optional<RendererEnd> renderer;

  static DecodeResult Ok() { return {}; }
  static DecodeResult Incomplete() {
    DecodeResult r;
    r.incomplete = true;
    return r;
  }
  static DecodeResult Fail(DecodeStatus status, std::string detail = {}) {
    DecodeResult r;
    r.status = status;
    r.detail = std::move(detail);
    return r;
  }
  static DecodeResult OutOfMemory(MemoryShortfall shortfall) {
    DecodeResult r = Fail(DecodeStatus::kOutOfMemory);
    r.shortfall = shortfall;
    return r;
  }
  static DecodeResult TooLarge(uint64_t pixels, uint64_t limit) {
    DecodeResult r = Fail(DecodeStatus::kTooLarge);
    r.excess = PixelExcess{pixels, limit};
    return r;
  }
  static DecodeResult Unreadable(FileError error) {
    DecodeResult r = Fail(DecodeStatus::kUnreadable);
    r.file_error = error;
    return r;
  }
  bool ok() const { return status == DecodeStatus::kOk; }
};

}  // namespace varnoka

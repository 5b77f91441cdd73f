// SPDX-License-Identifier: Apache-2.0
// Picture::Load and Picture::Decode: the dispatch over the decoders.
#include "image/decoder.h"
#include "image/decoder_registry.h"
#include "image/mapped_file.h"
#include "image/picture.h"

namespace varnoka {

DecodeResult CreatePicture(Picture& out, uint32_t width, uint32_t height, uint32_t bpp) {
  std::string error;
  MemoryShortfall shortfall;
  if (!out.Create(width, height, bpp, &error, &shortfall)) {
    // Create refuses a size before it asks for memory.
    const uint64_t pixels = uint64_t{width} * height;
    if (width != 0 && height != 0 && pixels > ScopedPixelLimit::Current()) {
      return DecodeResult::TooLarge(pixels);
    }
    const bool bad_size = width == 0 || height == 0;
    DecodeResult r =
        DecodeResult::Fail(bad_size ? DecodeStatus::kBadSize : DecodeStatus::kOutOfMemory, error);
    r.shortfall = shortfall;
    return r;
  }
  return DecodeResult::Ok();
}

DecodeResult DecodeResult::TooLarge(uint64_t pixels) {
  DecodeResult r = Fail(DecodeStatus::kTooLarge, "more pixels than allowed");
  r.excess = PixelExcess{pixels, ScopedPixelLimit::Current()};
  return r;
}

namespace {

DecodeResult Attempt(const Decoder& decoder, const DecodeInput& input, Picture& fresh) {
  Picture candidate;
  DecodeResult result = decoder.decode(input, candidate);
  if (result.ok() && !candidate.IsValid()) {
    result = DecodeResult::Fail(DecodeStatus::kCorrupt, "decoder produced no picture");
  }
  if (result.ok()) fresh.Swap(candidate);
  return result;
}

// The code's decoder first, then recognition by content, each decoder once.
// Gives the success, with the picture in `fresh`, or the most telling
// failure: a decoder that took the file for its own and found it wanting
// says more than any number that did not recognise it, and the first such
// decoder is the likeliest owner.
DecodeResult Dispatch(const DecodeInput& input, ImageFormatCode code, Picture& fresh) {
  DecodeResult telling;
  auto keep = [&](DecodeResult r) {
    const bool none_yet = telling.ok();
    const bool more_telling =
        telling.status == DecodeStatus::kNotThisFormat && r.status != DecodeStatus::kNotThisFormat;
    if (none_yet || more_telling) telling = std::move(r);
  };
  const Decoder* chosen = FindDecoder(code);
  if (chosen != nullptr) {
    DecodeResult r = Attempt(*chosen, input, fresh);
    if (r.ok()) return r;
    keep(std::move(r));
  }
  for (const Decoder* decoder : RecognitionOrder()) {
    if (decoder == chosen) continue;
    if (decoder->signature != nullptr && !decoder->signature(input)) continue;
    DecodeResult r = Attempt(*decoder, input, fresh);
    if (r.ok()) return r;
    keep(std::move(r));
  }
  if (telling.ok()) telling.status = DecodeStatus::kNotThisFormat;
  if (telling.status == DecodeStatus::kNotThisFormat || telling.message.empty()) {
    telling.message = "unknown picture format";
  }
  return telling;
}

}  // namespace

bool Picture::Settle(Picture& fresh, const DecodeResult& result) {
  last_report_ = LoadReport{result.status, result.incomplete, result.shortfall, result.open_failure,
                            result.excess};
  if (!result.ok()) {
    last_error_ = result.message;
    return false;
  }
  Swap(fresh);
  last_error_.clear();
  return true;
}

bool Picture::Decode(const uint8_t* data, size_t size, ImageFormatCode code,
                     LoadDiagnostics* diagnostics) {
  Picture fresh;
  return Settle(fresh, Dispatch(DecodeInput{data, size, diagnostics}, code, fresh));
}

bool Picture::Load(const std::string& path, ImageFormatCode code, LoadDiagnostics* diagnostics) {
  Picture fresh;
  MappedFile file(path);
  if (!file.IsOpen()) {
    DecodeResult failed = DecodeResult::Fail(DecodeStatus::kUnreadable, "can't open file");
    failed.open_failure = file.Failure();
    return Settle(fresh, failed);
  }
  DecodeResult result =
      Dispatch(DecodeInput{file.data(), file.size(), diagnostics, &file}, code, fresh);
  if (file.Changed()) {
    result = DecodeResult::Fail(DecodeStatus::kUnreadable, "the file was cut short while read");
  }
  return Settle(fresh, result);
}

}  // namespace varnoka

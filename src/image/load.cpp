// SPDX-License-Identifier: Apache-2.0
// Picture::Load and Picture::Decode: the dispatch over the decoders.
#include "image/decoder.h"
#include "image/decoder_registry.h"
#include "image/mapped_file.h"
#include "image/picture.h"

namespace varnoka {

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
  // A decoder's note on a file it did not take for its own says nothing of
  // the file.
  if (telling.status == DecodeStatus::kNotThisFormat) telling.detail.clear();
  return telling;
}

}  // namespace

DecodeResult Picture::Decode(const uint8_t* data, size_t size, ImageFormatCode code,
                             LoadDiagnostics* diagnostics, uint64_t pixel_limit) {
  Picture fresh;
  DecodeResult result =
      Dispatch(DecodeInput{data, size, diagnostics, nullptr, pixel_limit}, code, fresh);
  if (result.ok()) Swap(fresh);
  return result;
}

DecodeResult Picture::Load(const std::string& path, ImageFormatCode code,
                           LoadDiagnostics* diagnostics, uint64_t pixel_limit) {
  MappedFile file(path);
  if (!file.IsOpen()) return DecodeResult::Unreadable(file.Failure());
  Picture fresh;
  DecodeResult result =
      Dispatch(DecodeInput{file.data(), file.size(), diagnostics, &file, pixel_limit}, code, fresh);
  // Reads of pages the file no longer had gave zeros: whatever came of them
  // is not the file's picture.
  if (file.Changed()) {
    result = DecodeResult::Unreadable(FileError::Refusal(FileError::Kind::kChanged));
  }
  if (result.ok()) Swap(fresh);
  return result;
}

}  // namespace varnoka

// Picture::Load and Picture::Decode: the dispatch over the decoders.
#include <fstream>
#include <vector>

#include "image/decoder.h"
#include "image/decoder_registry.h"
#include "image/picture.h"

namespace varnoka {

DecodeResult CreatePicture(Picture& out, uint32_t width, uint32_t height, uint32_t bpp) {
  std::string error;
  if (!out.Create(width, height, bpp, &error)) {
    return DecodeResult::Fail(DecodeStatus::kTooLarge, error);
  }
  return DecodeResult::Ok();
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

}  // namespace

bool Picture::Decode(const uint8_t* data, size_t size, ImageFormatCode code,
                     LoadDiagnostics* diagnostics) {
  const DecodeInput input{data, size, diagnostics};
  Picture fresh;
  DecodeResult first_failure;
  auto succeed = [&](const DecodeResult& r) {
    Swap(fresh);
    last_error_.clear();
    last_report_ = LoadReport{DecodeStatus::kOk, r.incomplete, {}};
    return true;
  };
  auto keep_first = [&](DecodeResult r) {
    if (first_failure.ok()) first_failure = std::move(r);
  };
  if (const Decoder* chosen = FindDecoder(code)) {
    DecodeResult r = Attempt(*chosen, input, fresh);
    if (r.ok()) return succeed(r);
    keep_first(std::move(r));
  }
  for (const Decoder* decoder : RecognitionOrder()) {
    if (decoder->signature != nullptr && !decoder->signature(input)) continue;
    DecodeResult r = Attempt(*decoder, input, fresh);
    if (r.ok()) return succeed(r);
    keep_first(std::move(r));
  }
  if (first_failure.ok()) {
    first_failure = DecodeResult::Fail(DecodeStatus::kNotThisFormat, "unknown picture format");
  }
  last_error_ = first_failure.message.empty() ? "unknown picture format" : first_failure.message;
  last_report_ = LoadReport{first_failure.status, false, first_failure.shortfall};
  return false;
}

bool Picture::Load(const std::string& path, ImageFormatCode code, LoadDiagnostics* diagnostics) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    last_error_ = "can't open file";
    last_report_ = LoadReport{DecodeStatus::kUnreadable, false, {}};
    return false;
  }
  std::vector<uint8_t> bytes;
  try {
    const std::streamoff size = file.tellg();
    if (size < 0) throw std::bad_alloc();
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), size);
  } catch (const std::bad_alloc&) {
    last_error_ = "can't read file";
    last_report_ = LoadReport{DecodeStatus::kUnreadable, false, {}};
    return false;
  }
  if (!file) {
    last_error_ = "can't read file";
    last_report_ = LoadReport{DecodeStatus::kUnreadable, false, {}};
    return false;
  }
  return Decode(bytes.data(), bytes.size(), code, diagnostics);
}

}  // namespace varnoka

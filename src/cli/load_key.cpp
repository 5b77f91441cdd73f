// SPDX-License-Identifier: Apache-2.0
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"
#include "files/file_io.h"
#include "key/key_derivation.h"
#include "key/key_image.h"

namespace varnoka::cli {
namespace {

std::string Megabytes(uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// "257.2 megapixels", rounded up, so that a picture just over the limit
// never reads as no larger than it.
std::string Megapixels(uint64_t pixels) {
  const uint64_t tenths = (pixels + 99'999) / 100'000;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " megapixels";
}

// Why a picture was refused for want of memory, with the figures when the
// refusal came before the allocation.
std::string MemoryReason(const MemoryShortfall& shortfall) {
  if (shortfall.needed == 0) return "not enough memory for the picture";
  return "the picture needs " + Megabytes(shortfall.needed) +
         " of memory for its pixels, and only " + Megabytes(shortfall.available) + " is available";
}

// How the metafile renderer ended without a page.
std::string RendererEnding(const RendererEnd& end) {
  switch (end.outcome) {
    case RenderOutcome::kRendered:
      return "rendered";
    case RenderOutcome::kNoRenderer:
      return "the metafile renderer could not be started";
    case RenderOutcome::kRefused:
      return "the metafile renderer declined the file (exit " + std::to_string(end.exit_code) + ")";
    case RenderOutcome::kCrashed:
      return "the metafile renderer was stopped by signal " + std::to_string(end.signal);
    case RenderOutcome::kTimedOut:
      return "the metafile renderer ran out of time";
    case RenderOutcome::kBadReply:
      return "the metafile renderer gave no page";
  }
  return "the metafile renderer failed";
}

// What the decoder or the renderer found, in parentheses after the reason.
std::string Detail(const DecodeResult& result) {
  if (result.renderer) return " (" + RendererEnding(*result.renderer) + ")";
  if (result.detail.empty()) return {};
  return " (" + result.detail + ")";
}

// Why the picture did not load, after "<file>: ".
std::string WhyNotLoaded(const DecodeResult& result) {
  switch (result.status) {
    case DecodeStatus::kOk:
      break;
    case DecodeStatus::kNotThisFormat:
      return "not a picture in any format this program reads";
    case DecodeStatus::kTruncated:
      return "the file ends before the picture does" + Detail(result);
    case DecodeStatus::kCorrupt:
      return "the picture is damaged" + Detail(result);
    case DecodeStatus::kUnsupported:
      return "a kind of picture this program does not read" + Detail(result);
    case DecodeStatus::kBadSize:
      return "the picture's size is impossible" + Detail(result);
    case DecodeStatus::kTooSlow:
      return "took too long to render" + Detail(result);
    case DecodeStatus::kTooLarge:
      return "the picture is too large: " + Megapixels(result.excess.pixels) + ", more than the " +
             Megapixels(result.excess.limit) + " a key image may have";
    case DecodeStatus::kOutOfMemory:
      return MemoryReason(result.shortfall);
    case DecodeStatus::kUnreadable:
      if (const auto why = WhyNotOpened(result.file_error)) return *why;
      if (result.file_error.kind == FileError::Kind::kChanged) {
        return "the file was cut short while read";
      }
      return "can't open file";
  }
  return "cannot be loaded";
}
}  // namespace

int ReportVerdict(const std::string& path, KeyVerdict verdict) {
  switch (verdict) {
    case KeyVerdict::kAccepted:
      return kExitOk;
    case KeyVerdict::kPoorBalance:
      ComplainAbout(path, reasons::kPoorBalance);
      break;
    case KeyVerdict::kPoorQuality:
      ComplainAbout(path, reasons::kPoorQualityKey);
      break;
  }
  return kExitKeyRejected;
}

bool LoadKeyPictureOrComplain(Picture& picture, const std::string& path) {
  TerminalDiagnostics diagnostics(path);
  const DecodeResult result = LoadKeyPicture(picture, path, &diagnostics);
  if (result.ok()) {
    // Still the key it always was: the warning changes nothing but what the
    // user knows.
    if (result.incomplete) {
      ComplainAbout(path,
                    "warning: the picture file is incomplete; its missing part was filled in, "
                    "and a complete copy of the picture would give a different key");
    }
    return true;
  }
  ComplainAbout(path, "cannot be loaded as a picture");
  ComplainAbout(path, WhyNotLoaded(result));
  return false;
}

int LoadKey(std::shared_ptr<const DerivedKey>& key, const std::string& path) {
  Picture picture;
  if (!LoadKeyPictureOrComplain(picture, path)) return kExitKeyRejected;
  key = DeriveKey(std::move(picture));
  return ReportVerdict(path, key->Verdict());
}

}  // namespace varnoka::cli

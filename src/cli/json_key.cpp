// SPDX-License-Identifier: Apache-2.0
#include "cli/json_key.h"

#include "cli/exit_codes.h"
#include "cli/terminal.h"
#include "files/file_io.h"

namespace varnoka::cli {
namespace {

const char* LoadStatusName(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk:
      break;
    case DecodeStatus::kNotThisFormat:
      return "not-a-picture";
    case DecodeStatus::kTruncated:
      return "truncated";
    case DecodeStatus::kCorrupt:
      return "corrupt";
    case DecodeStatus::kUnsupported:
      return "unsupported";
    case DecodeStatus::kBadSize:
      return "bad-size";
    case DecodeStatus::kTooLarge:
      return "too-large";
    case DecodeStatus::kTooSlow:
      return "too-slow";
    case DecodeStatus::kOutOfMemory:
      return "out-of-memory";
    case DecodeStatus::kUnreadable:
      return "unreadable";
  }
  return "failed";
}

}  // namespace

std::vector<std::string> LoadStatusNames() {
  std::vector<std::string> names;
  // kTooSlow is the last status.
  for (int s = static_cast<int>(DecodeStatus::kNotThisFormat);
       s <= static_cast<int>(DecodeStatus::kTooSlow); ++s) {
    names.push_back(LoadStatusName(static_cast<DecodeStatus>(s)));
  }
  return names;
}

bool LoadKeyPictureAsJson(Picture& picture, const std::string& path, JsonLine& line) {
  const DecodeResult result = LoadKeyPicture(picture, path);
  if (result.ok()) {
    line.Bool("incomplete", result.incomplete);
    return true;
  }
  line.String("error", "cannot-load").String("load_status", LoadStatusName(result.status));
  if (const auto why = WhyNotOpened(result.file_error)) line.String("reason", *why);
  return false;
}

int AddVerdict(JsonLine& line, KeyVerdict verdict) {
  switch (verdict) {
    case KeyVerdict::kAccepted:
      return kExitOk;
    case KeyVerdict::kPoorBalance:
      line.String("error", "poor-balance");
      break;
    case KeyVerdict::kPoorQuality:
      line.String("error", "poor-quality");
      break;
  }
  return kExitKeyRejected;
}

}  // namespace varnoka::cli

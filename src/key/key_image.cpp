#include "key/key_image.h"

#include "image/image_format_code.h"
#include "key/key_derivation.h"

namespace varnoka {

bool LoadKeyPicture(Picture& picture, const std::string& path, LoadDiagnostics* diagnostics,
                    LoadReport* report) {
  Picture loaded;
  const bool ok = loaded.Load(path, ImageFormatCodeForExtension(FileExtension(path)), diagnostics);
  if (report) *report = loaded.GetLastLoadReport();
  if (!ok || !loaded.IsValid()) return false;
  MemoryShortfall shortfall;
  if (!loaded.IsGrayScale() && !loaded.IncreaseBpp(24, &shortfall)) {
    if (report) *report = LoadReport{DecodeStatus::kOutOfMemory, false, shortfall};
    return false;
  }
  picture.Swap(loaded);
  return true;
}

KeyVerdict DeriveKeyVerdict(KeyState& key) {
  int balanceOk = 0;
  int qualityOk = 0;
  DeriveKey(key, balanceOk, qualityOk);
  return VerdictFor(balanceOk, qualityOk);
}

KeyVerdict VerdictFor(int balanceOk, int qualityOk) {
  if (!balanceOk) return KeyVerdict::kPoorBalance;
  if (!qualityOk) return KeyVerdict::kPoorQuality;
  return KeyVerdict::kAccepted;
}

}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// The engine's entry points for the page's worker. They return values and
// names of outcomes; the page puts them into the desktop program's words.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cipher/container_format.h"
#include "cipher/file_drivers.h"
#include "cli/default_names.h"
#include "image/decoder_registry.h"
#include "image/image_format_code.h"
#include "key/key_derivation.h"
#include "key/key_fingerprint.h"
#include "key/key_image.h"
#include "web/browser_files.h"

// What a run tells the page as it goes.
EM_JS(void, varnoka_phase, (int transforming), { self.varnokaRun.phase(transforming); });
EM_JS(void, varnoka_progress, (double done, double total),
      { self.varnokaRun.progress(done, total); });
// 1 when a Cancel was heard, 0 when not, 2 when it is time to pause and
// listen for one.
EM_JS(int, varnoka_cancel_state, (), { return self.varnokaRun.cancelState(); });
// Gives the worker a chance to hear a Cancel before it answers.
EM_ASYNC_JS(int, varnoka_cancel_look, (), { return await self.varnokaRun.lookForCancel(); });

namespace varnoka::web {
namespace {

struct KeyInUse {
  // Until a picture is loaded, a key that no run accepts.
  std::shared_ptr<const DerivedKey> key = std::make_shared<const DerivedKey>();
  bool good = false;
  bool incomplete = false;
  std::string fingerprint;
  // The key image scaled to fit the preview, as RGBA rows.
  std::vector<uint8_t> preview;
  uint32_t preview_width = 0;
  uint32_t preview_height = 0;
};

KeyInUse& Key() {
  static KeyInUse key;
  return key;
}

// The name of the last run's output, for the page to show.
std::string& LastOutput() {
  static std::string output;
  return output;
}

// The preview is never larger than this either way: enough for the page,
// and a copy of a large key image would double what it costs.
constexpr uint32_t kPreviewSide = 512;

void MakePreview(KeyInUse& in_use) {
  const Picture& picture = in_use.key->keyImage;
  const uint32_t width = picture.GetWidth();
  const uint32_t height = picture.GetHeight();
  const uint32_t scale = std::max({uint32_t{1}, (width + kPreviewSide - 1) / kPreviewSide,
                                   (height + kPreviewSide - 1) / kPreviewSide});
  in_use.preview_width = width / scale;
  in_use.preview_height = height / scale;
  in_use.preview.assign(size_t{in_use.preview_width} * in_use.preview_height * 4, 255);
  uint8_t* out = in_use.preview.data();
  for (uint32_t y = 0; y < in_use.preview_height; ++y) {
    for (uint32_t x = 0; x < in_use.preview_width; ++x, out += 4) {
      const RGBQUAD c = picture.PixelInside(x * scale, y * scale);
      out[0] = c.rgbRed;
      out[1] = c.rgbGreen;
      out[2] = c.rgbBlue;
    }
  }
}

// A metafile needs a renderer the page does not have: the page says so
// rather than calling the picture unloadable.
bool UnreadableMetafile(const uint8_t* data, size_t size, const char* name) {
  if (FindDecoder(ImageFormatCode::kWmf) != nullptr) return false;
  if (ImageFormatCodeForExtension(FileExtension(name)) == ImageFormatCode::kWmf) return true;
  static constexpr uint8_t kPlaceable[] = {0xD7, 0xCD, 0xC6, 0x9A};
  return size >= 4 && std::equal(kPlaceable, kPlaceable + 4, data);
}

class PageServices final : public DriverServices {
 public:
  PageServices(DestinationKind kind, std::string destination)
      : kind_(kind), destination_(std::move(destination)) {}
  void PhaseStarted(DriverPhase phase) override {
    varnoka_phase(phase == DriverPhase::kTransforming ? 1 : 0);
  }
  // The page has no folder to choose: the engine's default name goes to the
  // save picker or the download, where the user may still change it.
  std::optional<std::string> AskDestination(DestinationKind kind) override {
    if (kind != kind_) return std::nullopt;
    return destination_;
  }
  void Progress(uint64_t done, uint64_t total) override {
    varnoka_progress(static_cast<double>(done), static_cast<double>(total));
  }
  // Asked for every batch; the engine pauses to listen only now and then.
  bool CancelRequested() override {
    const int state = varnoka_cancel_state();
    return (state == 2 ? varnoka_cancel_look() : state) != 0;
  }
  void Finished(const DriverReport& report) override { LastOutput() = report.output; }

 private:
  DestinationKind kind_;
  std::string destination_;
};

const char* OutcomeName(DriverOutcome outcome, const BrowserFiles& files) {
  switch (outcome) {
    case DriverOutcome::kSucceeded:
      return "succeeded";
    case DriverOutcome::kPoorKey:
      return "poor-key";
    case DriverOutcome::kCancelled:
      return "cancelled";
    case DriverOutcome::kReplaceDeclined:
      return "cancelled";
    case DriverOutcome::kSourceUnopenable:
      return "source-unopenable";
    case DriverOutcome::kTargetUnopenable:
      // Closing the save picker is the page's way of cancelling.
      return files.SaveDeclined() ? "cancelled" : "target-unopenable";
    case DriverOutcome::kWrongKey:
      return "wrong-key";
    case DriverOutcome::kDamaged:
      return "damaged";
    case DriverOutcome::kReadFailed:
      return "read-failed";
    case DriverOutcome::kWriteFailed:
      return "write-failed";
  }
  return "write-failed";
}

}  // namespace
}  // namespace varnoka::web

using namespace varnoka;
using namespace varnoka::web;

extern "C" {

// "accepted", "unloadable", "poor-balance", "poor-quality" or
// "not-in-browser". The picture shows in the preview once it has loaded,
// whatever the verdict, as on the desktop.
EMSCRIPTEN_KEEPALIVE const char* varnoka_load_key(const uint8_t* data, size_t size,
                                                  const char* name) {
  Picture loaded;
  const DecodeResult result = LoadKeyPicture(loaded, data, size, name);
  if (!result.ok()) {
    if (UnreadableMetafile(data, size, name)) return "not-in-browser";
    return "unloadable";
  }
  KeyInUse& in_use = Key();
  in_use.key = DeriveKey(std::move(loaded));
  in_use.incomplete = result.incomplete;
  in_use.fingerprint.clear();
  MakePreview(in_use);
  const KeyVerdict verdict = in_use.key->Verdict();
  in_use.good = verdict == KeyVerdict::kAccepted;
  if (in_use.good) {
    if (const auto made = FingerprintKey(*in_use.key))
      in_use.fingerprint = FormatFingerprint(*made);
  }
  switch (verdict) {
    case KeyVerdict::kAccepted:
      return "accepted";
    case KeyVerdict::kPoorBalance:
      return "poor-balance";
    case KeyVerdict::kPoorQuality:
      return "poor-quality";
  }
  return "unloadable";
}

EMSCRIPTEN_KEEPALIVE int varnoka_key_incomplete() {
  return Key().incomplete ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* varnoka_key_fingerprint() {
  return Key().fingerprint.c_str();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* varnoka_preview() {
  return Key().preview.data();
}
EMSCRIPTEN_KEEPALIVE uint32_t varnoka_preview_width() {
  return Key().preview_width;
}
EMSCRIPTEN_KEEPALIVE uint32_t varnoka_preview_height() {
  return Key().preview_height;
}
EMSCRIPTEN_KEEPALIVE int varnoka_key_good() {
  return Key().good ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* varnoka_last_output() {
  return LastOutput().c_str();
}

// Encrypts the source the worker holds under `source` (the file `name`
// chosen by the user) into a container named by the engine's rule.
EMSCRIPTEN_KEEPALIVE const char* varnoka_encrypt(const char* source, const char* name) {
  BrowserFiles files;
  PageServices services(DestinationKind::kContainer, cli::ContainerNameFor(name));
  LastOutput().clear();
  const DriverOutcome outcome =
      EncryptFile(*Key().key, services, source, ExtensionOfName(name), files, {.threads = 1});
  if (outcome == DriverOutcome::kPoorKey) Key().good = false;
  return OutcomeName(outcome, files);
}

// Restores the file inside the container under BASE and its stored
// extension, BASE being the container's name without ".ncr".
EMSCRIPTEN_KEEPALIVE const char* varnoka_decrypt(const char* source, const char* name) {
  BrowserFiles files;
  PageServices services(DestinationKind::kRestoredFile, cli::DefaultBase(name));
  LastOutput().clear();
  const DriverOutcome outcome = DecryptFile(*Key().key, services, source, files, {.threads = 1});
  if (outcome == DriverOutcome::kPoorKey) Key().good = false;
  return OutcomeName(outcome, files);
}

}  // extern "C"

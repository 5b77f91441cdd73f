// SPDX-License-Identifier: Apache-2.0
// Runs DecryptFile over hostile containers and destination names, through
// files held in memory. Input: one byte of switches, the destination base up
// to a zero byte, then the container. With switch 1 the fuzzer puts the
// marker block this key accepts in front of the container, so that most runs
// get past the key check into the extension block and the data.
//
// Whatever the container holds, a run that succeeds must have written
// exactly container size - 9 bytes under BASE or BASE + "." + an extension of
// printable UTF-8 without a slash; a run that fails the key check must have
// created nothing; and encrypting the restored file under its extension must
// give a container that decrypts to the same file and name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cipher/container_format.h"
#include "cipher/file_drivers.h"
#include "fuzz/memory_file_system.h"
#include "key/key_derivation.h"

namespace {

using varnoka::DestinationKind;
using varnoka::DriverOutcome;
using varnoka::fuzzing::MemoryFileSystem;

enum Switch : uint8_t {
  kPrependMarker = 1,
  kNameHoldsAFile = 2,  // the restored name already holds a regular file
  kNameHoldsOther = 4,  // ... or something that is not one
  kMayReplace = 8,
};

class ScriptedServices final : public varnoka::DriverServices {
 public:
  ScriptedServices(std::string base, bool may_replace)
      : base_(std::move(base)), may_replace_(may_replace) {}
  std::optional<std::string> AskDestination(DestinationKind) override { return base_; }
  void Finished(const varnoka::DriverReport& report) override { result_ = report.output; }
  bool MayReplace(const std::string&) override { return may_replace_; }
  const std::string& result() const { return result_; }

 private:
  std::string base_;
  bool may_replace_;
  std::string result_;
};

const varnoka::DerivedKey& Key() {
  static const std::shared_ptr<const varnoka::DerivedKey> key = [] {
    varnoka::Picture picture;
    picture.Create(64, 48, 24);
    uint32_t state = 12345;
    for (uint32_t y = 0; y < 48; ++y) {
      uint8_t* row = picture.Row(y);
      for (uint32_t x = 0; x < 64 * 3; ++x) {
        state = state * 1664525u + 1013904223u;
        row[x] = static_cast<uint8_t>(state >> 24);
      }
    }
    std::shared_ptr<const varnoka::DerivedKey> k = varnoka::DeriveKey(std::move(picture));
    if (k->Verdict() != varnoka::KeyVerdict::kAccepted) std::abort();
    return k;
  }();
  return *key;
}

// Encrypts `plain` with `extension`; the container's bytes.
std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain, const std::string& extension) {
  MemoryFileSystem fs;
  fs.files["plain"] = plain;
  ScriptedServices services("sealed.ncr", false);
  if (varnoka::EncryptFile(Key(), services, "plain", extension, fs) != DriverOutcome::kSucceeded) {
    std::abort();
  }
  return fs.files.at("sealed.ncr");
}

const std::vector<uint8_t>& MarkerBlock() {
  static const std::vector<uint8_t> marker = [] {
    std::vector<uint8_t> sealed = Encrypt({}, "");
    sealed.resize(varnoka::kMarkerBlockSize);
    return sealed;
  }();
  return marker;
}

// Well-formed UTF-8 without controls, DEL or a slash, and no longer than
// three characters of three bytes: what a stored extension may become.
bool IsSafeExtension(const std::string& ext) {
  if (ext.empty()) return false;
  int characters = 0;
  for (size_t i = 0; i < ext.size(); ++characters) {
    const auto lead = static_cast<uint8_t>(ext[i]);
    size_t length = 1;
    uint32_t c = lead;
    if (lead >= 0xF0) return false;  // four-byte characters never fit in three bytes
    if (lead >= 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + length > ext.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto b = static_cast<uint8_t>(ext[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    const uint32_t smallest = length == 1 ? 0 : length == 2 ? 0x80 : 0x800;
    if (c < smallest || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '/') return false;
    i += length;
  }
  return characters <= varnoka::kStoredExtensionBytes;
}

// The container's own name: a destination base never holds a zero byte, so
// it can never collide with it.
const std::string kContainerName("\0in.ncr", 7);

struct Decrypted {
  DriverOutcome outcome;
  std::string name;
  std::vector<uint8_t> bytes;
  int outputs_created;
};

Decrypted Decrypt(const std::vector<uint8_t>& container, const std::string& base,
                  uint8_t switches) {
  MemoryFileSystem fs;
  fs.files[kContainerName] = container;
  ScriptedServices services(base, switches & kMayReplace);
  const DriverOutcome first = varnoka::DecryptFile(Key(), services, kContainerName, fs);
  Decrypted result{first, services.result(), {}, fs.outputs_created};
  if (first == DriverOutcome::kSucceeded) result.bytes = fs.files.at(services.result());
  if ((switches & (kNameHoldsAFile | kNameHoldsOther)) && first == DriverOutcome::kSucceeded) {
    // Again, with the restored name taken beforehand.
    MemoryFileSystem taken;
    taken.files[kContainerName] = container;
    if (switches & kNameHoldsOther) {
      taken.others.insert(result.name);
    } else {
      taken.files[result.name] = {1, 2, 3};
    }
    ScriptedServices again(base, switches & kMayReplace);
    const DriverOutcome second = varnoka::DecryptFile(Key(), again, kContainerName, taken);
    const bool replaced = second == DriverOutcome::kSucceeded;
    if (switches & kNameHoldsOther) {
      if (second != DriverOutcome::kTargetUnopenable || taken.outputs_created != 0) std::abort();
    } else if (replaced != bool(switches & kMayReplace) ||
               taken.files.at(result.name) !=
                   (replaced ? result.bytes : std::vector<uint8_t>{1, 2, 3})) {
      std::abort();
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t switches = data[0];
  size_t at = 1;
  std::string base;
  while (at < size && data[at] != 0) base.push_back(static_cast<char>(data[at++]));
  if (at < size) ++at;  // the zero byte
  std::vector<uint8_t> container;
  if (switches & kPrependMarker) container = MarkerBlock();
  container.insert(container.end(), data + at, data + size);

  const Decrypted run = Decrypt(container, base, switches);
  switch (run.outcome) {
    case DriverOutcome::kSucceeded:
      break;
    case DriverOutcome::kWrongKey:
    case DriverOutcome::kDamaged:
      // Found before a destination was asked for or anything created.
      if (run.outputs_created != 0) std::abort();
      return 0;
    case DriverOutcome::kTargetUnopenable:
      // A base the memory files cannot take does not exist; nothing else may
      // fail.
    default:
      std::abort();
  }
  if (run.bytes.size() != container.size() - varnoka::kContainerHeaderSize) std::abort();
  if (run.name.compare(0, base.size(), base) != 0) std::abort();
  std::string extension;
  if (run.name.size() > base.size()) {
    if (run.name[base.size()] != '.') std::abort();
    extension = run.name.substr(base.size() + 1);
    if (!IsSafeExtension(extension)) std::abort();
  }

  // The restored file, sealed again under its extension, opens to itself.
  const std::vector<uint8_t> again = Encrypt(run.bytes, extension);
  const Decrypted back = Decrypt(again, base, 0);
  if (back.outcome != DriverOutcome::kSucceeded || back.bytes != run.bytes) std::abort();
  // An extension longer than three bytes comes back cut to whole characters.
  if (run.name.compare(0, back.name.size(), back.name) != 0) std::abort();
  if (extension.size() <= 3 && back.name != run.name) std::abort();
  return 0;
}

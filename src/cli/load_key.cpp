#include "cipher/file_io.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"
#include "key/key_image.h"

namespace varnoka::cli {
namespace {

std::string Megabytes(uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// Why a picture was refused before its pixels were allocated.
std::string MemoryReason(const LoadReport& report) {
  if (report.shortfall.needed == 0) return "not enough memory for the picture";
  return "the picture needs " + Megabytes(report.shortfall.needed) +
         " of memory for its pixels, and only " + Megabytes(report.shortfall.available) +
         " is available";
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

bool LoadKeyPictureOrComplain(KeyState& key, const std::string& path) {
  TerminalDiagnostics diagnostics;
  LoadReport report;
  if (LoadKeyPicture(key.keyImage, path, &diagnostics, &report)) {
    // Still the key it always was: the warning changes nothing but what the
    // user knows.
    if (report.incomplete) {
      Complain(path +
               ": warning: the picture file is incomplete; its missing part was filled in, "
               "and a complete copy of the picture would give a different key");
    }
    return true;
  }
  ComplainAbout(path, "cannot be loaded as a picture");
  // The product's text does not tell a missing file from an unreadable one.
  FileError error;
  if (!RealFileSystem().OpenInput(path, error)) Complain(path + ": " + Describe(error));
  if (report.status == DecodeStatus::kOutOfMemory) Complain(path + ": " + MemoryReason(report));
  return false;
}

int LoadKey(KeyState& key, const std::string& path) {
  if (!LoadKeyPictureOrComplain(key, path)) return kExitKeyRejected;
  return ReportVerdict(path, DeriveKeyVerdict(key));
}

}  // namespace varnoka::cli

#include "cipher/file_drivers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "cipher/block_pipeline.h"
#include "cipher/block_transform.h"
#include "cipher/container_format.h"
#include "cipher/driver_messages.h"
#include "key/key_derivation.h"

namespace varnoka {
namespace {

using namespace messages;

// Reads until `size` bytes are in or the input ends. Returns the count, or -1
// when a read failed.
long ReadFully(InputFile& in, uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const long n = in.Read(buffer + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

enum class LoopResult { kDone, kReadFailed, kWriteFailed, kCancelled, kReplaceDeclined };

// Transforms the rest of the input in blocks of 256 bytes and a shorter final
// block, as a byte-at-a-time loop would.
LoopResult TransformData(BlockPipeline& blocks, InputFile& in, OutputFile& out,
                         DriverServices& services, uint64_t total) {
  if (services.CancelRequested()) return LoopResult::kCancelled;
  const BlockPipeline::End end = blocks.Run(in, out, total, [&](uint64_t done) {
    services.Progress(done, total);
    return !services.CancelRequested();
  });
  switch (end) {
    case BlockPipeline::End::kDone:
      return LoopResult::kDone;
    case BlockPipeline::End::kReadFailed:
      return LoopResult::kReadFailed;
    case BlockPipeline::End::kWriteFailed:
      return LoopResult::kWriteFailed;
    case BlockPipeline::End::kStopped:
      break;
  }
  return LoopResult::kCancelled;
}

// Looks at the destination, asks before replacing a file there, and creates
// the output. Only a regular file is ever replaced, and never the key image.
// On failure says why, sets `outcome` and returns null.
std::unique_ptr<OutputFile> CreateDestination(const std::string& path, const InputFile& source,
                                              DriverServices& services, FileSystem& files,
                                              std::string_view unopenable, bool& may_replace,
                                              DriverOutcome& outcome) {
  const NameStatus status = files.Examine(path);
  const std::optional<FileIdentity> protected_file = services.ProtectedFile();
  FileError error;
  if (status.kind == NameStatus::Kind::kOther) {
    error = FileError::Refusal(FileError::Kind::kNotRegularFile);
  } else if (status.kind == NameStatus::Kind::kRegularFile && protected_file == status.identity) {
    error = FileError::Refusal(FileError::Kind::kIsProtected);
  }
  may_replace = status.kind == NameStatus::Kind::kRegularFile;
  if (!error && may_replace && !services.MayReplace(path)) {
    services.SetStatusText(kWelcome);
    outcome = DriverOutcome::kReplaceDeclined;
    return nullptr;
  }
  std::unique_ptr<OutputFile> output;
  if (!error) {
    output =
        files.CreateOutput({path, source.Permissions(), source.Identity(), protected_file}, error);
  }
  if (!output) {
    services.ShowMessage(unopenable);
    services.ReportFileError(FileRole::kOutput, path, error);
    services.SetStatusText(kWelcome);
    outcome = DriverOutcome::kTargetUnopenable;
  }
  return output;
}

// Gives the output its name. A name that something else took while the run
// was busy is asked about now, as one that existed from the start was.
LoopResult Publish(OutputFile& output, const std::string& path, bool may_replace,
                   DriverServices& services) {
  if (output.Commit(may_replace)) return LoopResult::kDone;
  if (output.Error().kind != FileError::Kind::kExists) return LoopResult::kWriteFailed;
  if (!services.MayReplace(path)) return LoopResult::kReplaceDeclined;
  return output.Commit(true) ? LoopResult::kDone : LoopResult::kWriteFailed;
}

// What a run says once its data loop has ended, in the order of the dialog:
// the welcome status first, then the message, then the result path.
struct RunTexts {
  std::string_view read_failed;
  std::string_view write_failed;
  std::string_view succeeded;  // followed by the output's path
};

struct RunFiles {
  const std::string& source_path;
  const InputFile& source;
  const std::string& output_path;
  OutputFile& output;
  bool may_replace;  // the output's name held a regular file the user may replace
};

DriverOutcome Finish(LoopResult result, DriverServices& services, const RunFiles& run,
                     const RunTexts& texts) {
  if (result == LoopResult::kDone) {
    result = Publish(run.output, run.output_path, run.may_replace, services);
  }
  services.SetStatusText(kWelcome);
  switch (result) {
    case LoopResult::kDone:
      break;
    case LoopResult::kCancelled:
      return DriverOutcome::kCancelled;
    case LoopResult::kReplaceDeclined:
      return DriverOutcome::kReplaceDeclined;
    case LoopResult::kReadFailed:
      services.ShowMessage(texts.read_failed);
      services.ReportFileError(FileRole::kSource, run.source_path, run.source.Error());
      return DriverOutcome::kReadFailed;
    case LoopResult::kWriteFailed:
      services.ShowMessage(texts.write_failed);
      services.ReportFileError(FileRole::kOutput, run.output_path, run.output.Error());
      return DriverOutcome::kWriteFailed;
  }
  services.ShowMessage(std::string(texts.succeeded) + run.output_path);
  services.ShowResultPath(run.output_path);
  return DriverOutcome::kSucceeded;
}

}  // namespace

DriverOutcome EncryptFile(KeyState& key, DriverServices& services, const std::string& PlainPath,
                          const std::string& PlainExtension, FileSystem& files,
                          const DriverOptions& options) {
  int qualityOk = 0;
  ResetKey(key, qualityOk);
  if (!qualityOk) return DriverOutcome::kPoorKey;

  FileError error;
  std::unique_ptr<InputFile> plain = files.OpenInput(PlainPath, error);
  if (!plain) {
    services.ShowMessage(kProblemWithFileToEncrypt);
    services.ReportFileError(FileRole::kSource, PlainPath, error);
    return DriverOutcome::kSourceUnopenable;
  }

  services.SetStatusText(kSelectEncryptDestination);
  const std::optional<std::string> destination =
      services.AskDestination(DestinationKind::kContainer);
  if (!destination) {
    services.SetStatusText(kWelcome);
    return DriverOutcome::kCancelled;
  }
  bool may_replace = false;
  DriverOutcome refused = DriverOutcome::kTargetUnopenable;
  std::unique_ptr<OutputFile> container = CreateDestination(
      *destination, *plain, services, files, kFileCouldNotBeOpened, may_replace, refused);
  if (!container) return refused;

  services.SetStatusText(kEncrypting);
  BlockPipeline blocks(key, CipherDirection::kEncrypt, options.threads);
  uint8_t header[kContainerHeaderSize];
  blocks.Block(kKeyCheckMarker.data(), kMarkerBlockSize, header);
  const auto extension = MakeExtensionBlock(PlainExtension);
  blocks.Block(extension.data(), kExtensionBlockSize, header + kMarkerBlockSize);

  LoopResult result = LoopResult::kWriteFailed;
  if (container->Write(header, sizeof header)) {
    result = TransformData(blocks, *plain, *container, services, plain->Size().value_or(0));
  }
  return Finish(result, services, {PlainPath, *plain, *destination, *container, may_replace},
                {kProblemWithFileToEncrypt, kEncryptedFileNotWritten, kEncryptedFileSaved});
}

namespace {

// ResetKey, then the marker block. Leaves the key state right after the marker
// when it returns kOpens.
KeyCheck CheckMarker(KeyState& key, InputFile& container) {
  uint8_t marker[kMarkerBlockSize];
  const long got = ReadFully(container, marker, sizeof marker);
  if (got < 0) return KeyCheck::kUnreadable;
  // A container shorter than the marker fails like a wrong key.
  if (got < kMarkerBlockSize) return KeyCheck::kWrongKey;
  uint8_t plain[kMarkerBlockSize];
  DecryptBlock(key, marker, kMarkerBlockSize, plain);
  return std::equal(std::begin(plain), std::end(plain), kKeyCheckMarker.begin())
             ? KeyCheck::kOpens
             : KeyCheck::kWrongKey;
}

}  // namespace

KeyCheck CheckContainerKey(KeyState& key, const std::string& ContainerPath, FileSystem& files,
                           FileError* error) {
  int qualityOk = 0;
  ResetKey(key, qualityOk);
  if (!qualityOk) return KeyCheck::kPoorKey;
  FileError open_error;
  std::unique_ptr<InputFile> container = files.OpenInput(ContainerPath, open_error);
  const KeyCheck check = container ? CheckMarker(key, *container) : KeyCheck::kUnreadable;
  if (error && check == KeyCheck::kUnreadable) *error = container ? container->Error() : open_error;
  return check;
}

DriverOutcome DecryptFile(KeyState& key, DriverServices& services, const std::string& ContainerPath,
                          FileSystem& files, const DriverOptions& options) {
  int qualityOk = 0;
  ResetKey(key, qualityOk);
  if (!qualityOk) return DriverOutcome::kPoorKey;

  FileError error;
  std::unique_ptr<InputFile> container = files.OpenInput(ContainerPath, error);
  if (!container) {
    services.ShowMessage(kProblemWithFileToDecrypt);
    services.ReportFileError(FileRole::kSource, ContainerPath, error);
    services.SetStatusText(kWelcome);
    return DriverOutcome::kSourceUnopenable;
  }

  switch (CheckMarker(key, *container)) {
    case KeyCheck::kOpens:
      break;
    case KeyCheck::kUnreadable:
      services.ShowMessage(kProblemWithFileToDecrypt);
      services.ReportFileError(FileRole::kSource, ContainerPath, container->Error());
      services.SetStatusText(kWelcome);
      return DriverOutcome::kReadFailed;
    default:
      services.ShowMessage(kCorruptedOrInvalidKey);
      return DriverOutcome::kWrongKey;
  }

  // The extension block is read before the destination is asked for, so that
  // a container cut inside it is reported as damaged without asking. The key
  // bytes drawn are the same either way.
  uint8_t sealed[kExtensionBlockSize];
  const long got = ReadFully(*container, sealed, sizeof sealed);
  if (got < 0) {
    services.ShowMessage(kProblemWithFileToDecrypt);
    services.ReportFileError(FileRole::kSource, ContainerPath, container->Error());
    services.SetStatusText(kWelcome);
    return DriverOutcome::kReadFailed;
  }
  if (got < kExtensionBlockSize) {
    services.ShowMessage(kCorruptedOrInvalidKey);
    return DriverOutcome::kDamaged;
  }

  services.SetStatusText(kSelectDecryptDestination);
  const std::optional<std::string> destination =
      services.AskDestination(DestinationKind::kRestoredFile);
  if (!destination) {
    services.SetStatusText(kWelcome);
    return DriverOutcome::kCancelled;
  }

  // The marker was checked on the plain path; the rest continues from there.
  BlockPipeline blocks(key, CipherDirection::kDecrypt, options.threads);
  std::array<uint8_t, kExtensionBlockSize> extension;
  blocks.Block(sealed, kExtensionBlockSize, extension.data());
  // Nothing is removed from the chosen path, and nothing the user typed is
  // taken for the extension.
  const std::string output_name = RestoredName(*destination, StoredExtension(extension));

  bool may_replace = false;
  DriverOutcome refused = DriverOutcome::kTargetUnopenable;
  std::unique_ptr<OutputFile> output = CreateDestination(
      output_name, *container, services, files, kProblemInExtracting, may_replace, refused);
  if (!output) return refused;

  services.SetStatusText(kDecrypting);
  const uint64_t total = container->Size().value_or(0);
  LoopResult result =
      TransformData(blocks, *container, *output, services,
                    total > kContainerHeaderSize ? total - kContainerHeaderSize : 0);
  return Finish(result, services, {ContainerPath, *container, output_name, *output, may_replace},
                {kProblemWithFileToDecrypt, kProblemInExtracting, kFileExtracted});
}

}  // namespace varnoka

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

enum class LoopResult { kDone, kReadFailed, kWriteFailed, kCancelled };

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

// What a run says once its data loop has ended, in the order of the dialog:
// the welcome status first, then the message, then the result path.
struct RunTexts {
  std::string_view read_failed;
  std::string_view write_failed;
  std::string_view succeeded;  // followed by the output's path
};

DriverOutcome Finish(LoopResult result, DriverServices& services, const std::string& output,
                     const RunTexts& texts) {
  services.SetStatusText(kWelcome);
  switch (result) {
    case LoopResult::kDone:
      break;
    case LoopResult::kCancelled:
      return DriverOutcome::kCancelled;
    case LoopResult::kReadFailed:
      services.ShowMessage(texts.read_failed);
      return DriverOutcome::kReadFailed;
    case LoopResult::kWriteFailed:
      services.ShowMessage(texts.write_failed);
      return DriverOutcome::kWriteFailed;
  }
  services.ShowMessage(std::string(texts.succeeded) + output);
  services.ShowResultPath(output);
  return DriverOutcome::kSucceeded;
}

}  // namespace

DriverOutcome EncryptFile(KeyState& key, DriverServices& services, const std::string& PlainPath,
                          const std::string& PlainExtension, FileSystem& files,
                          const DriverOptions& options) {
  int qualityOk = 0;
  ResetKey(key, qualityOk);
  if (!qualityOk) return DriverOutcome::kPoorKey;

  std::unique_ptr<InputFile> plain = files.OpenInput(PlainPath);
  if (!plain) {
    services.ShowMessage(kProblemWithFileToEncrypt);
    return DriverOutcome::kSourceUnopenable;
  }

  services.SetStatusText(kSelectEncryptDestination);
  const std::optional<std::string> destination =
      services.AskDestination(DestinationKind::kContainer);
  if (!destination) {
    services.SetStatusText(kWelcome);
    return DriverOutcome::kCancelled;
  }
  const bool exists = files.Exists(*destination);
  if (exists && !services.MayReplace(*destination)) {
    services.SetStatusText(kWelcome);
    return DriverOutcome::kReplaceDeclined;
  }
  std::unique_ptr<OutputFile> container = files.CreateOutput(*destination, exists);
  if (!container) {
    services.ShowMessage(kFileCouldNotBeOpened);
    services.SetStatusText(kWelcome);
    return DriverOutcome::kTargetUnopenable;
  }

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
  if (result == LoopResult::kDone && !container->Commit()) result = LoopResult::kWriteFailed;
  return Finish(result, services, *destination,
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

KeyCheck CheckContainerKey(KeyState& key, const std::string& ContainerPath, FileSystem& files) {
  int qualityOk = 0;
  ResetKey(key, qualityOk);
  if (!qualityOk) return KeyCheck::kPoorKey;
  std::unique_ptr<InputFile> container = files.OpenInput(ContainerPath);
  if (!container) return KeyCheck::kUnreadable;
  return CheckMarker(key, *container);
}

DriverOutcome DecryptFile(KeyState& key, DriverServices& services, const std::string& ContainerPath,
                          FileSystem& files, const DriverOptions& options) {
  int qualityOk = 0;
  ResetKey(key, qualityOk);
  if (!qualityOk) return DriverOutcome::kPoorKey;

  std::unique_ptr<InputFile> container = files.OpenInput(ContainerPath);
  if (!container) {
    services.ShowMessage(kProblemWithFileToDecrypt);
    services.SetStatusText(kWelcome);
    return DriverOutcome::kSourceUnopenable;
  }

  switch (CheckMarker(key, *container)) {
    case KeyCheck::kOpens:
      break;
    case KeyCheck::kUnreadable:
      services.ShowMessage(kProblemWithFileToDecrypt);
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
  const std::string output_name = *destination + "." + StoredExtension(extension);

  const bool exists = files.Exists(output_name);
  if (exists && !services.MayReplace(output_name)) {
    services.SetStatusText(kWelcome);
    return DriverOutcome::kReplaceDeclined;
  }
  std::unique_ptr<OutputFile> output = files.CreateOutput(output_name, exists);
  if (!output) {
    services.ShowMessage(kProblemInExtracting);
    services.SetStatusText(kWelcome);
    return DriverOutcome::kTargetUnopenable;
  }

  services.SetStatusText(kDecrypting);
  const uint64_t total = container->Size().value_or(0);
  LoopResult result =
      TransformData(blocks, *container, *output, services,
                    total > kContainerHeaderSize ? total - kContainerHeaderSize : 0);
  if (result == LoopResult::kDone && !output->Commit()) result = LoopResult::kWriteFailed;
  return Finish(result, services, output_name,
                {kProblemWithFileToDecrypt, kProblemInExtracting, kFileExtracted});
}

}  // namespace varnoka

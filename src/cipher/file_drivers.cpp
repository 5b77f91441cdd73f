// SPDX-License-Identifier: Apache-2.0
#include "cipher/file_drivers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "cipher/block_pipeline.h"
#include "cipher/block_transform.h"
#include "cipher/container_format.h"
#include "key/key_derivation.h"

namespace varnoka {
namespace {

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

// Shared by both drivers once their source is open: says the destination is
// needed and asks for it. Nullopt when the user chose none.
std::optional<std::string> AskForDestination(DestinationKind kind, DriverServices& services) {
  services.PhaseStarted(DriverPhase::kChoosingDestination);
  return services.AskDestination(kind);
}

struct Destination {
  std::unique_ptr<OutputFile> file;
  bool may_replace = false;  // the name held a regular file the user may replace
};

// Looks at report.output, asks before replacing a file there, and creates
// the output. Only a regular file is ever replaced, and never the key image.
// Gives the outcome that ends the run when the output cannot be had.
std::optional<DriverOutcome> CreateDestination(const InputFile& source, DriverServices& services,
                                               FileSystem& files, DriverReport& report,
                                               Destination& destination) {
  const std::string& path = report.output;
  const NameStatus status = files.Examine(path);
  const std::optional<FileIdentity> protected_file = services.ProtectedFile();
  FileError error;
  if (status.kind == NameStatus::Kind::kOther) {
    error = FileError::Refusal(FileError::Kind::kNotRegularFile);
  } else if (status.kind == NameStatus::Kind::kRegularFile && protected_file == status.identity) {
    error = FileError::Refusal(FileError::Kind::kIsProtected);
  }
  destination.may_replace = status.kind == NameStatus::Kind::kRegularFile;
  if (!error && destination.may_replace && !services.MayReplace(path)) {
    return DriverOutcome::kReplaceDeclined;
  }
  if (!error) {
    destination.file =
        files.CreateOutput({path, source.Permissions(), source.Identity(), protected_file}, error);
  }
  if (destination.file) return std::nullopt;
  report.error = error;
  return DriverOutcome::kTargetUnopenable;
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

// The outcome once the data loop has ended; a finished loop still has to
// give the output its name.
DriverOutcome Finish(LoopResult result, const InputFile& source, Destination& destination,
                     DriverServices& services, DriverReport& report) {
  if (result == LoopResult::kDone) {
    result = Publish(*destination.file, report.output, destination.may_replace, services);
  }
  switch (result) {
    case LoopResult::kDone:
      return DriverOutcome::kSucceeded;
    case LoopResult::kCancelled:
      return DriverOutcome::kCancelled;
    case LoopResult::kReplaceDeclined:
      return DriverOutcome::kReplaceDeclined;
    case LoopResult::kReadFailed:
      report.error = source.Error();
      return DriverOutcome::kReadFailed;
    case LoopResult::kWriteFailed:
      report.error = destination.file->Error();
      return DriverOutcome::kWriteFailed;
  }
  return DriverOutcome::kWriteFailed;
}

// The run itself; the public drivers add the report at the end.
DriverOutcome Encrypt(const DerivedKey& key, DriverServices& services,
                      const std::string& plain_extension, FileSystem& files,
                      const DriverOptions& options, DriverReport& report) {
  // A run on a key whose tables are poor stops before opening anything, as
  // ResetKey's verdict would stop it.
  if (!key.qualityOk) return DriverOutcome::kPoorKey;

  std::unique_ptr<InputFile> plain = files.OpenInput(report.source, report.error);
  if (!plain) return DriverOutcome::kSourceUnopenable;

  const std::optional<std::string> chosen =
      AskForDestination(DestinationKind::kContainer, services);
  if (!chosen) return DriverOutcome::kCancelled;
  report.output = *chosen;
  Destination container;
  if (auto refused = CreateDestination(*plain, services, files, report, container)) {
    return *refused;
  }

  services.PhaseStarted(DriverPhase::kTransforming);
  BlockPipeline blocks(ResetKey(key), CipherDirection::kEncrypt, options.threads);
  uint8_t header[kContainerHeaderSize];
  blocks.Block(kKeyCheckMarker.data(), kMarkerBlockSize, header);
  const auto extension = MakeExtensionBlock(plain_extension);
  blocks.Block(extension.data(), kExtensionBlockSize, header + kMarkerBlockSize);

  LoopResult result = LoopResult::kWriteFailed;
  if (container.file->Write(header, sizeof header)) {
    result = TransformData(blocks, *plain, *container.file, services, plain->Size().value_or(0));
  }
  return Finish(result, *plain, container, services, report);
}

}  // namespace

FileRole SubjectOf(DriverOutcome outcome) {
  switch (outcome) {
    case DriverOutcome::kSucceeded:
    case DriverOutcome::kReplaceDeclined:
    case DriverOutcome::kTargetUnopenable:
    case DriverOutcome::kWriteFailed:
      return FileRole::kOutput;
    case DriverOutcome::kPoorKey:
    case DriverOutcome::kCancelled:
    case DriverOutcome::kSourceUnopenable:
    case DriverOutcome::kWrongKey:
    case DriverOutcome::kDamaged:
    case DriverOutcome::kReadFailed:
      break;
  }
  return FileRole::kSource;
}

DriverOutcome EncryptFile(const DerivedKey& key, DriverServices& services,
                          const std::string& plain_path, const std::string& plain_extension,
                          FileSystem& files, const DriverOptions& options) {
  DriverReport report;
  report.source = plain_path;
  report.outcome = Encrypt(key, services, plain_extension, files, options, report);
  services.Finished(report);
  return report.outcome;
}

namespace {

// What the marker block says about a key; on kOpens, the run state right
// after the marker, where the rest of the container continues.
struct MarkerCheck {
  KeyCheck check = KeyCheck::kWrongKey;
  std::optional<KeyState> run;
};

// Reads the marker block and decrypts it. The marker is the first block the
// keystream covers, so it is decrypted from a run state of its own, fresh
// from ResetKey.
MarkerCheck CheckMarker(const DerivedKey& key, InputFile& container) {
  uint8_t marker[kMarkerBlockSize];
  const long got = ReadFully(container, marker, sizeof marker);
  if (got < 0) return {KeyCheck::kUnreadable, std::nullopt};
  if (got == 0) return {KeyCheck::kEmpty, std::nullopt};
  // A container shorter than the marker fails like a wrong key.
  if (got < kMarkerBlockSize) return {KeyCheck::kWrongKey, std::nullopt};
  KeyState run = ResetKey(key);
  uint8_t plain[kMarkerBlockSize];
  DecryptBlock(run, marker, kMarkerBlockSize, plain);
  if (!std::equal(std::begin(plain), std::end(plain), kKeyCheckMarker.begin())) {
    return {KeyCheck::kWrongKey, std::nullopt};
  }
  return {KeyCheck::kOpens, std::move(run)};
}

using SealedExtension = std::array<uint8_t, kExtensionBlockSize>;

// Opens the container and reads what comes before its data: the marker,
// checked against the key, and the sealed extension block. The block is read
// before the destination is asked for, so that a container cut inside it is
// reported as damaged without asking; the key bytes drawn are the same
// either way. Gives the outcome that ends the run when the data may not
// follow; otherwise `run` holds the run state right after the marker.
std::optional<DriverOutcome> ReadContainerHead(const DerivedKey& key, FileSystem& files,
                                               std::unique_ptr<InputFile>& container,
                                               SealedExtension& sealed,
                                               std::optional<KeyState>& run, DriverReport& report) {
  container = files.OpenInput(report.source, report.error);
  if (!container) return DriverOutcome::kSourceUnopenable;
  MarkerCheck marker = CheckMarker(key, *container);
  run = std::move(marker.run);
  switch (marker.check) {
    case KeyCheck::kOpens:
      break;
    case KeyCheck::kUnreadable:
      report.error = container->Error();
      return DriverOutcome::kReadFailed;
    case KeyCheck::kEmpty:
      report.empty = true;
      return DriverOutcome::kWrongKey;
    case KeyCheck::kWrongKey:
    case KeyCheck::kPoorKey:
    case KeyCheck::kDamaged:
      return DriverOutcome::kWrongKey;
  }
  const long got = ReadFully(*container, sealed.data(), sealed.size());
  if (got < 0) {
    report.error = container->Error();
    return DriverOutcome::kReadFailed;
  }
  if (got < kExtensionBlockSize) return DriverOutcome::kDamaged;
  return std::nullopt;
}

DriverOutcome Decrypt(const DerivedKey& key, DriverServices& services, FileSystem& files,
                      const DriverOptions& options, DriverReport& report) {
  if (!key.qualityOk) return DriverOutcome::kPoorKey;

  std::unique_ptr<InputFile> container;
  SealedExtension sealed;
  std::optional<KeyState> run;
  if (auto ended = ReadContainerHead(key, files, container, sealed, run, report)) return *ended;

  const std::optional<std::string> chosen =
      AskForDestination(DestinationKind::kRestoredFile, services);
  if (!chosen) return DriverOutcome::kCancelled;

  // The marker was decrypted on the plain path; the rest continues from there.
  BlockPipeline blocks(std::move(*run), CipherDirection::kDecrypt, options.threads);
  SealedExtension extension;
  blocks.Block(sealed.data(), kExtensionBlockSize, extension.data());
  // Nothing is removed from the chosen path, and nothing the user typed is
  // taken for the extension.
  report.output = RestoredName(*chosen, StoredExtension(extension));
  Destination output;
  if (auto refused = CreateDestination(*container, services, files, report, output)) {
    return *refused;
  }

  services.PhaseStarted(DriverPhase::kTransforming);
  const uint64_t total = container->Size().value_or(0);
  const LoopResult result =
      TransformData(blocks, *container, *output.file, services,
                    total > kContainerHeaderSize ? total - kContainerHeaderSize : 0);
  return Finish(result, *container, output, services, report);
}

}  // namespace

KeyCheck CheckContainerKey(const DerivedKey& key, const std::string& container_path,
                           FileSystem& files, FileError* error) {
  if (!key.qualityOk) return KeyCheck::kPoorKey;
  FileError open_error;
  std::unique_ptr<InputFile> container = files.OpenInput(container_path, open_error);
  KeyCheck check = container ? CheckMarker(key, *container).check : KeyCheck::kUnreadable;
  if (check == KeyCheck::kOpens) {
    // The extension block too, or a container decryption calls damaged
    // would be said to open.
    SealedExtension sealed;
    const long got = ReadFully(*container, sealed.data(), sealed.size());
    if (got < 0)
      check = KeyCheck::kUnreadable;
    else if (got < kExtensionBlockSize)
      check = KeyCheck::kDamaged;
  }
  if (error && check == KeyCheck::kUnreadable) *error = container ? container->Error() : open_error;
  return check;
}

DriverOutcome DecryptFile(const DerivedKey& key, DriverServices& services,
                          const std::string& container_path, FileSystem& files,
                          const DriverOptions& options) {
  DriverReport report;
  report.source = container_path;
  report.outcome = Decrypt(key, services, files, options, report);
  services.Finished(report);
  return report.outcome;
}

}  // namespace varnoka

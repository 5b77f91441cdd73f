// SPDX-License-Identifier: Apache-2.0
// The commands of varnoka-cli, one file each. Each takes the arguments after
// its name and returns the process's exit code.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "cli/operands.h"
#include "key/key_image.h"
#include "key/key_state.h"

namespace varnoka::cli {

using Arguments = std::vector<std::string>;

int RunEncrypt(const Arguments& args);
int RunDecrypt(const Arguments& args);
int RunKey(const Arguments& args);
int RunCheck(const Arguments& args);
int RunFindKey(const Arguments& args);

// What encrypt or decrypt was asked to do, read from its command line once.
struct FileCommand {
  BatchKind kind = BatchKind::kEncrypt;
  const char* name = "encrypt";  // the command, for usage errors
  std::vector<std::string> inputs;
  std::string key_image;
  std::optional<std::string> output;     // -o
  std::optional<std::string> extension;  // --ext
  bool force = false;
  bool quiet = false;
  int threads = 0;  // 0: one for each processor
};

// Parses encrypt's or decrypt's command line (`form`); nullopt when it is
// not to run, with `exit_code` set as ParseCommand sets it.
std::optional<FileCommand> ReadFileCommand(const Arguments& args, const CommandForm& form,
                                           BatchKind kind, int& exit_code);

// Where encrypt writes FILE's container, or decrypt the container's restored
// file (its BASE), by default: beside the input.
std::string DefaultDestination(const FileCommand& command, const std::string& input);

// Where a one-file run writes: -o as given, or the default destination
// beside the input or in the folder -o names; nothing after a usage error,
// with `exit_code` set.
std::optional<std::string> OneFileDestination(const FileCommand& command, int& exit_code);

// encrypt and decrypt given one file, to `destination` (the container, or
// the restored file's BASE; "-" for standard output).
int RunOneFile(const FileCommand& command, const std::string& destination,
               const Operands& operands);

// encrypt and decrypt given more than one file.
int RunManyFiles(const FileCommand& command);

// Loads and analyses the key image the way the desktop program does. Returns
// 0 when the picture is the key, otherwise the exit code, having said why.
// `key` is the derived key, also when it was rejected.
int LoadKey(std::shared_ptr<const DerivedKey>& key, const std::string& path);

// The two halves of LoadKey, for the key command, which reports in between.
bool LoadKeyPictureOrComplain(Picture& picture, const std::string& path);
// Says why a rejected picture is not a key; returns the exit code.
int ReportVerdict(const std::string& path, KeyVerdict verdict);

}  // namespace varnoka::cli

// SPDX-License-Identifier: Apache-2.0
// encrypt and decrypt with several files: what the command line asks for,
// turned into a batch.
#include <filesystem>
#include <string>

#include "cipher/container_format.h"
#include "cipher/file_drivers.h"
#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/default_names.h"
#include "cli/exit_codes.h"

namespace varnoka::cli {

int RunManyFiles(const ParsedArguments& parsed, BatchKind kind) {
  const bool encrypt = kind == BatchKind::kEncrypt;
  const std::string command = encrypt ? "encrypt" : "decrypt";
  for (const std::string& operand : parsed.operands) {
    if (operand == "-")
      return UsageError(command, "standard input ('-') cannot be one of several files");
  }
  if (parsed.Has("ext")) return UsageError(command, "--ext is only for standard input");
  std::optional<std::string> folder;
  if (auto o = parsed.Get("output")) {
    std::error_code error;
    if (*o == "-" || !std::filesystem::is_directory(*o, error)) {
      return UsageError(command, "with several files, -o names an existing folder (-o DIR/)");
    }
    folder = *o;
  }
  BatchSettings settings{.kind = kind,
                         .force = parsed.Has("force"),
                         .quiet = parsed.Has("quiet"),
                         .key_image = *parsed.Get("key")};
  if (!ReadThreadsOption(parsed, kMaxDriverThreads, settings.threads)) {
    return UsageError(command,
                      "--threads takes a number from 1 to " + std::to_string(kMaxDriverThreads));
  }

  std::vector<BatchItem> items;
  for (const std::string& input : parsed.operands) {
    std::string destination = encrypt ? ContainerNameFor(input) : DefaultBase(input);
    if (folder) destination = IntoFolder(*folder, destination);
    items.push_back({input, destination, encrypt ? ExtensionOfName(input) : ""});
  }
  std::shared_ptr<const DerivedKey> key;
  if (int code = LoadKey(key, settings.key_image)) return code;
  return RunBatch(*key, items, settings);
}

}  // namespace varnoka::cli

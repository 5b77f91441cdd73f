// SPDX-License-Identifier: Apache-2.0
// What encrypt and decrypt share: their command line read into a
// FileCommand, one file run on the terminal, several turned into a batch.
#include <filesystem>
#include <string>

#include "cipher/container_format.h"
#include "cipher/file_drivers.h"
#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/default_names.h"
#include "cli/driver_outcome.h"
#include "cli/exit_codes.h"
#include "cli/standard_streams.h"
#include "cli/terminal.h"
#include "files/file_io.h"

namespace varnoka::cli {

std::optional<FileCommand> ReadFileCommand(const Arguments& args, const CommandForm& form,
                                           BatchKind kind, int& exit_code) {
  const std::optional<CommandLine> line = ParseCommand(args, form, exit_code);
  if (!line) return std::nullopt;
  return FileCommand{.kind = kind,
                     .name = form.name,
                     .inputs = line->operands(),
                     .key_image = line->key_image,
                     .output = line->Get(Option::kOutput),
                     .extension = line->Get(Option::kExt),
                     .force = line->Has(Option::kForce),
                     .quiet = line->Has(Option::kQuiet),
                     .threads = line->threads};
}

std::string DefaultDestination(const FileCommand& command, const std::string& input) {
  return command.kind == BatchKind::kEncrypt ? ContainerNameFor(input) : DefaultBase(input);
}

std::optional<std::string> OneFileDestination(const FileCommand& command, int& exit_code) {
  const std::string& input = command.inputs[0];
  const bool from_stdin = input == "-";
  // Standard input has no name to derive the default from.
  const std::string needs = std::string("reading standard input needs -o ") +
                            (command.kind == BatchKind::kEncrypt ? "OUTPUT" : "BASE");
  if (!command.output) {
    if (!from_stdin) return DefaultDestination(command, input);
    exit_code = UsageError(command.name, needs + " (or -o -)");
    return std::nullopt;
  }
  if (*command.output == "-" || !NamesAFolder(*command.output)) return command.output;
  if (!from_stdin) return IntoFolder(*command.output, DefaultDestination(command, input));
  exit_code = UsageError(command.name, needs + ", not a folder");
  return std::nullopt;
}

int RunOneFile(const FileCommand& command, const std::string& destination,
               const Operands& operands) {
  const bool encrypt = command.kind == BatchKind::kEncrypt;
  const std::string& input = command.inputs[0];
  const bool from_stdin = input == "-";
  const bool to_stdout = destination == "-";
  // The input is on its way into memory while the key picture decodes,
  // which nothing of the run can go without.
  if (!from_stdin) StartReadingAhead(input);
  std::shared_ptr<const DerivedKey> key;
  if (int code = LoadKey(key, command.key_image)) return code;

  TerminalServices services({.destination = destination,
                             .from_stdin = from_stdin,
                             .to_stdout = to_stdout,
                             .force = command.force,
                             .quiet = command.quiet || to_stdout,
                             .no_progress = command.quiet,
                             .verb = encrypt ? "encrypting" : "decrypting",
                             .key_path = command.key_image,
                             .key_image = IdentityOfPath(command.key_image)});
  StandardStreamFileSystem files(from_stdin ? std::optional<std::string>(input) : std::nullopt,
                                 to_stdout, operands);
  const DriverOptions options{.threads = command.threads};
  if (!encrypt) return ExitCodeFor(DecryptFile(*key, services, input, files, options));
  const std::string extension =
      from_stdin ? command.extension.value_or("") : ExtensionOfName(input);
  return ExitCodeFor(EncryptFile(*key, services, input, extension, files, options));
}

int RunManyFiles(const FileCommand& command) {
  const bool encrypt = command.kind == BatchKind::kEncrypt;
  for (const std::string& input : command.inputs) {
    if (input == "-")
      return UsageError(command.name, "standard input ('-') cannot be one of several files");
  }
  if (command.extension) return UsageError(command.name, "--ext is only for standard input");
  if (const auto& o = command.output) {
    std::error_code error;
    if (*o == "-" || !std::filesystem::is_directory(*o, error)) {
      return UsageError(command.name, "with several files, -o names an existing folder (-o DIR/)");
    }
  }
  std::vector<BatchItem> items;
  for (const std::string& input : command.inputs) {
    std::string destination = DefaultDestination(command, input);
    if (command.output) destination = IntoFolder(*command.output, destination);
    items.push_back({input, destination, encrypt ? ExtensionOfName(input) : ""});
  }
  std::shared_ptr<const DerivedKey> key;
  if (int code = LoadKey(key, command.key_image)) return code;
  return RunBatch(*key, items,
                  {.kind = command.kind,
                   .force = command.force,
                   .quiet = command.quiet,
                   .threads = command.threads,
                   .key_image = command.key_image});
}

}  // namespace varnoka::cli

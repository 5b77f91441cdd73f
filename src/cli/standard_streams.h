// SPDX-License-Identifier: Apache-2.0
// Standard input and output as the drivers' files, for "-" on the command
// line. Everything else goes to the machine's files.
#pragma once

#include "cli/operands.h"
#include "files/file_io.h"

namespace varnoka::cli {

class StandardStreamFileSystem final : public FileSystem {
 public:
  // Input from standard input for the path `stdin_path` when it is set, and
  // every output to standard output when `to_stdout` is true.
  // No output is written over one of `operands`.
  StandardStreamFileSystem(std::optional<std::string> stdin_path, bool to_stdout,
                           const Operands& operands)
      : stdin_path_(std::move(stdin_path)), to_stdout_(to_stdout), operands_(operands) {}

  using FileSystem::OpenInput;
  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileError& error) override;
  // Refuses standard output when it is the file being read or the protected
  // file: appending to the input would never end, and the key image would be
  // lost.
  std::unique_ptr<OutputFile> CreateOutput(const OutputRequest& request, FileError& error) override;
  NameStatus Examine(const std::string& path) override;

 private:
  std::optional<std::string> stdin_path_;
  bool to_stdout_;
  const Operands& operands_;
};

}  // namespace varnoka::cli

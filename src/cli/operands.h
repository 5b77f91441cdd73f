// SPDX-License-Identifier: Apache-2.0
// The files a command was given to read. No output of the command may be one
// of them: with several files, one file's output replacing another's input
// before it is read would destroy it, and a file's output replacing its own
// input leaves nothing to try again with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/file_io.h"

namespace varnoka::cli {

class Operands {
 public:
  // Standard input ("-") is no file and is left out.
  explicit Operands(const std::vector<std::string>& operands);

  // The operand that `output` is, by file identity (another name for the
  // same file counts) or, for a name that holds no file yet, by name.
  std::optional<std::string> Holding(const std::string& output) const;

  // Refuses an output that is an operand, with kIsAnOperand; when it is one
  // under another name, first says which.
  bool Refuse(const std::string& output, FileError& error) const;

 private:
  struct Operand {
    std::string given;
    std::string absolute;  // lexically normal
    std::optional<FileIdentity> identity;
  };
  std::vector<Operand> operands_;
};

// Why `input` is not run: its output is `operand`. After "<input>: ".
std::string OutputIsAnOperand(const std::string& output, const std::string& operand);

}  // namespace varnoka::cli

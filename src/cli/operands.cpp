// SPDX-License-Identifier: Apache-2.0
#include "cli/operands.h"

#include <filesystem>

#include "cli/terminal.h"

namespace varnoka::cli {
namespace {

std::string AbsoluteName(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

}  // namespace

Operands::Operands(const std::vector<std::string>& operands) {
  for (const std::string& operand : operands) {
    if (operand == "-") continue;
    operands_.push_back({operand, AbsoluteName(operand), IdentityOfPath(operand)});
  }
}

std::optional<std::string> Operands::Holding(const std::string& output) const {
  const std::optional<FileIdentity> identity = IdentityOfPath(output);
  const std::string absolute = AbsoluteName(output);
  for (const Operand& operand : operands_) {
    if (identity && identity == operand.identity) return operand.given;
    if (absolute == operand.absolute) return operand.given;
  }
  return std::nullopt;
}

bool Operands::Refuse(const std::string& output, FileError& error) const {
  const std::optional<std::string> operand = Holding(output);
  if (!operand) return false;
  if (*operand != output) ComplainAbout(output, "the same file as " + Printable(*operand));
  error = FileError::Refusal(FileError::Kind::kIsAnOperand);
  return true;
}

std::string OutputIsAnOperand(const std::string& output, const std::string& operand) {
  std::string why = "not run: its output " + Printable(output) + " is ";
  if (operand != output) why += "the same file as " + Printable(operand) + ", ";
  return why + "an operand of this command, and no output ever replaces one";
}

}  // namespace varnoka::cli

// SPDX-License-Identifier: Apache-2.0
// Machine-readable output: one JSON object a line on standard output, its
// members in the order they were added. Names that are not UTF-8 have their
// stray bytes replaced by U+FFFD, as JSON can only hold Unicode text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnoka::cli {

class JsonLine {
 public:
  JsonLine& String(std::string_view name, std::string_view value);
  JsonLine& Number(std::string_view name, int64_t value);
  JsonLine& Bool(std::string_view name, bool value);
  JsonLine& Null(std::string_view name);
  // Writes the object and a newline, and flushes, so that a reader at the
  // other end of a pipe sees each line as it is made.
  void Print() const;

 private:
  void Member(std::string_view name, const std::string& value);

  std::string text_;
};

}  // namespace varnoka::cli

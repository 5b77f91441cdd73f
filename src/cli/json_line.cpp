// SPDX-License-Identifier: Apache-2.0
#include "cli/json_line.h"

#include "cli/terminal.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace varnoka::cli {
namespace {

std::string Quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void JsonLine::Member(std::string_view name, const std::string& value) {
  text_ += text_.empty() ? '{' : ',';
  text_ += Quoted(name);
  text_ += ':';
  text_ += value;
}

JsonLine& JsonLine::String(std::string_view name, std::string_view value) {
  Member(name, Quoted(value));
  return *this;
}

JsonLine& JsonLine::Number(std::string_view name, int64_t value) {
  Member(name, std::to_string(value));
  return *this;
}

JsonLine& JsonLine::Bool(std::string_view name, bool value) {
  Member(name, value ? "true" : "false");
  return *this;
}

JsonLine& JsonLine::Null(std::string_view name) {
  Member(name, "null");
  return *this;
}

void JsonLine::Print() const {
  const std::string line = (text_.empty() ? "{" : text_) + "}\n";
  WriteStandardOutput(line);
}

}  // namespace varnoka::cli

// SPDX-License-Identifier: Apache-2.0
#include "cli/default_names.h"

#include <cctype>
#include <filesystem>

#include "cipher/container_format.h"

namespace varnoka::cli {

std::string ContainerNameFor(const std::string& path) {
  const std::string extension = ExtensionOfName(path);
  if (!extension.empty()) return path.substr(0, path.size() - extension.size()) + "ncr";
  return path + (path.ends_with('.') ? "ncr" : ".ncr");
}

std::string DefaultBase(const std::string& container) {
  constexpr size_t kSuffix = 4;
  if (container.size() <= kSuffix) return container;
  std::string suffix = container.substr(container.size() - kSuffix);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".ncr" ? container.substr(0, container.size() - kSuffix) : container;
}

bool NamesAFolder(const std::string& output) {
  if (output.ends_with('/')) return true;
  std::error_code error;
  return std::filesystem::is_directory(output, error);
}

std::string IntoFolder(const std::string& folder, const std::string& name) {
  const std::string file = std::filesystem::path(name).filename().string();
  return folder.ends_with('/') ? folder + file : folder + "/" + file;
}

}  // namespace varnoka::cli

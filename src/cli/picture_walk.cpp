// SPDX-License-Identifier: Apache-2.0
#include "cli/picture_walk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace varnoka::cli {

namespace fs = std::filesystem;

std::vector<std::string> CollectFiles(const std::vector<std::string>& operands,
                                      std::vector<WalkProblem>& problems) {
  std::vector<std::string> files;
  for (const std::string& operand : operands) {
    std::error_code error;
    const fs::file_status status = fs::status(operand, error);
    if (error) {
      problems.push_back({operand, error});
      continue;
    }
    if (!fs::is_directory(status)) {
      files.push_back(operand);
      continue;
    }
    if (access(operand.c_str(), R_OK | X_OK) != 0) {
      problems.push_back({operand, std::error_code(errno, std::generic_category())});
      continue;
    }
    std::vector<std::string> found;
    // A folder below that cannot be read holds no picture the user can have
    // used; the walk goes on without it.
    fs::recursive_directory_iterator it(operand, fs::directory_options::skip_permission_denied,
                                        error);
    fs::recursive_directory_iterator end;
    if (error) problems.push_back({operand, error});
    for (; !error && it != end; it.increment(error)) {
      std::error_code entry_error;
      const fs::file_status entry = it->symlink_status(entry_error);
      if (entry_error) {
        problems.push_back({it->path().string(), entry_error});
      } else if (fs::is_regular_file(entry)) {
        found.push_back(it->path().string());
      }
    }
    if (error) problems.push_back({operand, error});
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

}  // namespace varnoka::cli

// SPDX-License-Identifier: Apache-2.0
#include "cli/picture_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace varnoka::cli {
namespace {

namespace fs = std::filesystem;

std::error_code SystemError(int error) {
  return std::error_code(error, std::generic_category());
}

std::string Join(const std::string& folder, const char* name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Every regular file under `top`, in no particular order. One folder is open
// at a time: its names are read, it is closed, and its subfolders wait on a
// stack as paths. The memory a walk takes grows with the names waiting, not
// with the depth times the path, and no folder stays open while another is
// read, so a deep tree needs no more descriptors than a flat one.
void Walk(const std::string& top, std::vector<std::string>& found,
          std::vector<WalkProblem>& problems) {
  std::vector<std::string> pending{top};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
      problems.push_back({folder, SystemError(errno)});
      continue;
    }
    std::vector<std::string> subfolders;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(listing);
      if (entry == nullptr) {
        if (errno != 0) problems.push_back({folder, SystemError(errno)});
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = Join(folder, entry->d_name);
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        // Some file systems do not say; a symbolic link is never followed.
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
          problems.push_back({path, SystemError(errno)});
          continue;
        }
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        subfolders.push_back(std::move(path));
      } else if (type == DT_REG) {
        found.push_back(std::move(path));
      }
    }
    closedir(listing);
    // Reverse name order on the stack: the first comes off first.
    std::sort(subfolders.rbegin(), subfolders.rend());
    for (std::string& sub : subfolders) pending.push_back(std::move(sub));
  }
}

}  // namespace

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
    std::vector<std::string> found;
    Walk(operand, found, problems);
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

}  // namespace varnoka::cli

// SPDX-License-Identifier: Apache-2.0
#include "ui/program_options.h"

#include <cstring>

namespace varnoka::ui {

const std::string_view kProgramUsage =
    "usage: varnoka [FILE...]\n"
    "\n"
    "Opens the Varnoka dialog, which encrypts any file with a picture as the key\n"
    "into an .ncr file, and restores the file with the same picture.\n"
    "\n"
    "Each FILE is taken by its kind: a picture is loaded as the key image, an .ncr\n"
    "file is chosen for decryption, and any other file for encryption.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

ProgramRequest RequestOf(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) break;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      return ProgramRequest::kHelp;
    }
    if (std::strcmp(arg, "--version") == 0) return ProgramRequest::kVersion;
  }
  return ProgramRequest::kOpenDialog;
}

QStringList FilesOf(const QStringList& arguments) {
  QStringList files = arguments;
  const qsizetype end_of_options = files.indexOf(QStringLiteral("--"));
  if (end_of_options >= 0) files.removeAt(end_of_options);
  return files;
}

}  // namespace varnoka::ui

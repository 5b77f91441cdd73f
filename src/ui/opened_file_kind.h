// SPDX-License-Identifier: Apache-2.0
// What a file handed to the program from outside is taken as: a file named
// on the command line, as a file manager's "Open With" or a double-click
// passes it.
#pragma once

#include <QString>

namespace varnoka::ui {

enum class OpenedFileKind {
  kKeyImage,   // a picture: loaded as Load Key Image would
  kContainer,  // an .ncr file: chosen as Load Encrypted File would
  kPlainFile,  // anything else: chosen as Load File to be Encrypted would
};

// By the name alone, in any case: the key image dialog's picture
// extensions, then ".ncr". The file is not read.
OpenedFileKind KindOfOpenedFile(const QString& path);

}  // namespace varnoka::ui

// SPDX-License-Identifier: Apache-2.0
// What the desktop program is asked for on its command line before any
// window exists: --help and --version are answered on the terminal, and
// need no display.
#pragma once

#include <QStringList>
#include <string_view>

namespace varnoka::ui {

enum class ProgramRequest { kOpenDialog, kHelp, kVersion };

// The first of --help (or -h) and --version before a "--"; otherwise the
// dialog. Anything else is left to the toolkit's options and the files.
ProgramRequest RequestOf(int argc, const char* const* argv);

// The files to open, from the arguments the toolkit has not taken (without
// the program's own name): a first "--" only ends the options.
QStringList FilesOf(const QStringList& arguments);

extern const std::string_view kProgramUsage;

}  // namespace varnoka::ui

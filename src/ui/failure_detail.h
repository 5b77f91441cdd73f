// SPDX-License-Identifier: Apache-2.0
// The line a failure box adds under its own text: which file, and what the
// system said of it, worded here from the engine's values.
#pragma once

#include <QString>
#include <string>

#include "cipher/file_drivers.h"
#include "files/file_io.h"

namespace varnoka::ui {

// What was being done to the file when it failed.
enum class FileAction { kOpen, kRead, kCreate, kWrite };

// "Cannot create /home/a/out.ncr: Permission denied".
QString FailureDetail(FileAction action, const std::string& path, const FileError& error);

// The same for a run's report; empty for outcomes that are not about a
// file that failed (success, a wrong key, a cancel...).
QString FailureDetail(const DriverReport& report);

// Why, in a few words, from the system's error number or the file layer's
// own refusal.
QString ReasonOf(const FileError& error);

}  // namespace varnoka::ui

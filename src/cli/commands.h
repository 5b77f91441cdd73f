// SPDX-License-Identifier: Apache-2.0
// The commands of varnoka-cli, one file each. Each takes the arguments after
// its name and returns the process's exit code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/batch_run.h"
#include "key/key_image.h"
#include "key/key_state.h"

namespace varnoka::cli {

using Arguments = std::vector<std::string>;

int RunEncrypt(const Arguments& args);
int RunDecrypt(const Arguments& args);
int RunKey(const Arguments& args);
int RunCheck(const Arguments& args);
int RunFindKey(const Arguments& args);

// encrypt and decrypt given more than one file.
int RunManyFiles(const ParsedArguments& parsed, BatchKind kind);

// Loads and analyses the key image the way the desktop program does. Returns
// 0 when the picture is the key, otherwise the exit code, having said why.
// `key` is the derived key, also when it was rejected.
int LoadKey(std::shared_ptr<const DerivedKey>& key, const std::string& path);

// The two halves of LoadKey, for the key command, which reports in between.
bool LoadKeyPictureOrComplain(Picture& picture, const std::string& path);
// Says why a rejected picture is not a key; returns the exit code.
int ReportVerdict(const std::string& path, KeyVerdict verdict);

}  // namespace varnoka::cli

// SPDX-License-Identifier: Apache-2.0
// Loading a key image for the commands that answer in JSON: nothing goes to
// the terminal, what happened becomes members of the command's line.
#pragma once

#include <string>
#include <vector>

#include "cli/json_line.h"
#include "key/key_image.h"
#include "key/key_state.h"

namespace varnoka::cli {

// Loads the key picture into `picture`. Adds "incomplete" on success; on
// failure "error": "cannot-load", "load_status" (why the decoder gave no
// picture) and "reason" when the file itself does not open.
bool LoadKeyPictureAsJson(Picture& picture, const std::string& path, JsonLine& line);

// Every "load_status" a failed load can give, in the order of DecodeStatus.
std::vector<std::string> LoadStatusNames();

// Adds "error" for a rejected picture ("poor-balance", "poor-quality");
// returns the exit code.
int AddVerdict(JsonLine& line, KeyVerdict verdict);

}  // namespace varnoka::cli

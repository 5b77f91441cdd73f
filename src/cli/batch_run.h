// SPDX-License-Identifier: Apache-2.0
// Encrypting or decrypting several files in one command: the key loaded
// once, the files side by side, each failure its own.
#pragma once

#include <string>
#include <vector>

#include "key/key_state.h"

namespace varnoka::cli {

enum class BatchKind { kEncrypt, kDecrypt };

struct BatchItem {
  std::string input;
  // The container to write (encrypt), or the BASE of the restored file
  // (decrypt).
  std::string destination;
  std::string extension;  // stored by encrypt
};

struct BatchSettings {
  BatchKind kind = BatchKind::kEncrypt;
  bool force = false;
  bool quiet = false;
  int threads = 0;  // for the whole batch; 0: one for each processor
  std::string key_image;
};

// Runs every item with its own copy of `key` (each run resets it), as many
// at once as the thread budget allows, the rest of the budget going to each
// file's blocks. No output is written twice: a file whose output another
// file of the batch has taken is refused. Ends with a summary line; returns
// the highest exit status of the files.
int RunBatch(const DerivedKey& key, const std::vector<BatchItem>& items,
             const BatchSettings& settings);

}  // namespace varnoka::cli

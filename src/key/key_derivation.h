// SPDX-License-Identifier: Apache-2.0
// Key derivation: what a key image contributes to the key, and the two
// quality verdicts on it.
#pragma once

#include "key/key_state.h"

namespace varnoka {

// Analyses key.keyImage and overwrites everything else in `key`, also when the
// verdicts reject the picture. balanceOk: an offset brings the one-bits of the
// colour components within one percent of half. qualityOk: each channel has
// at least 50 values that occur in more than 0.05 % of the pixels.
void DeriveKey(KeyState& key, int& balanceOk, int& qualityOk);

// Restarts the keystream from the stored sums and rebuilds the key tables, so
// that every encryption and decryption begins from the same state.
void ResetKey(KeyState& key, int& qualityOk);

// Rebuilds TableA/B/C from the picture; draws one key byte for each entry
// that comes out 0. Returns 1 for a good key, 0 for a poor one.
int BuildKeyTables(KeyState& key);

}  // namespace varnoka

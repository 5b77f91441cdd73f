// SPDX-License-Identifier: Apache-2.0
// Key derivation: what a key image contributes to the key, the two quality
// verdicts on it, and the state every run starts from.
#pragma once

#include <memory>

#include "key/key_state.h"

namespace varnoka {

// Analyses the picture once: its size, the three sums, the balance offset,
// the counted key tables and the verdicts. balanceOk: an offset brings the
// one-bits of the colour components within one percent of half. qualityOk:
// each channel has at least 50 values that occur in more than 0.05 % of the
// pixels. A rejected picture gives a key too, with its verdicts.
std::shared_ptr<const DerivedKey> DeriveKey(Picture keyImage);

// The state every encryption and decryption starts from: the keystream
// restarted from the stored sums and the key tables rebuilt, so both
// directions draw the same bytes. Reads no pixel but the keystream's own.
KeyState ResetKey(const DerivedKey& key);
KeyState ResetKey(const DerivedKey&&) = delete;

// The key tables of a run just started: the counted entries, each 0 replaced
// by the next key byte, in the order A, B, C and entry k before k + 1.
void BuildKeyTables(KeyState& run);

}  // namespace varnoka

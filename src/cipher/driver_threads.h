// SPDX-License-Identifier: Apache-2.0
// How many threads a run uses: the one rule the drivers, their pipeline and
// the front ends' batches share.
#pragma once

namespace varnoka {

// The most threads one run, or one batch of runs, uses.
inline constexpr int kMaxDriverThreads = 64;

// The number of processors this process may run on; at least 1.
int UsableProcessors();

// The threads to use for `requested`: 0 means one for each processor the
// process may use; the result is within 1..kMaxDriverThreads.
int DriverThreads(int requested);

}  // namespace varnoka

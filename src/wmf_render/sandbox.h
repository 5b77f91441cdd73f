// SPDX-License-Identifier: Apache-2.0
// How the renderer process confines itself before it reads a byte of the
// metafile: resource limits, then a system-call filter that leaves it
// reading and writing the descriptors it has, managing its own memory and
// exiting. Files cannot be opened (an attempt fails with EACCES, so that a
// library can fall back); anything else outside the list ends the process.
#pragma once

#include <cstdint>

namespace varnoka::sandbox {

// CPU seconds (SIGXCPU at the limit, SIGKILL a second later), address space
// (under AddressSanitizer, whose shadow memory needs terabytes of it, the
// data size from what is in use), no core files, no file writes.
bool LimitResources(uint32_t cpu_seconds, uint64_t memory_bytes);

// Irreversible, for this process and anything it could start.
bool ConfineSystemCalls();

}  // namespace varnoka::sandbox

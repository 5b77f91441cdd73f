// SPDX-License-Identifier: Apache-2.0
// What the loading process and a renderer process say to each other over
// the socket that is the renderer's standard input and output: a request
// with the limits and the file's bytes, then a reply with the rendered page
// as PNG bytes. Both headers are in the machine's own byte order.
#pragma once

#include <cstdint>

namespace varnoka::render_protocol {

inline constexpr uint32_t kRequestMagic = 0x56524551;  // "VREQ"
inline constexpr uint32_t kReplyMagic = 0x56524550;    // "VREP"

struct Request {
  uint32_t magic = kRequestMagic;
  uint32_t cpu_seconds = 0;   // RLIMIT_CPU of the renderer
  uint64_t memory_bytes = 0;  // RLIMIT_AS of the renderer
  uint64_t size = 0;          // bytes of the file that follow
};

struct Reply {
  uint32_t magic = kReplyMagic;
  uint32_t reserved = 0;
  uint64_t size = 0;  // bytes of the PNG that follow
};

// The renderer's exit codes besides 0; a signal means it crashed or met a
// limit.
enum ExitCode : int {
  kBadRequest = 2,
  kNotDrawable = 3,  // the records fail the checks made before libwmf
  kNotRendered = 4,  // libwmf could not play the metafile
  kOutOfMemory = 5,
  kNoSandbox = 6,  // the process could not confine itself, so it did not start
};

}  // namespace varnoka::render_protocol

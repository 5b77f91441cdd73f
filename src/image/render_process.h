// SPDX-License-Identifier: Apache-2.0
// Runs a renderer process over a picture's bytes: the bytes go in through a
// socket, the rendered page comes back through it, and whatever the process
// does instead (crashes, loops, outgrows its memory, answers nonsense) ends
// as an outcome, never as a crashed or hung caller. posix_spawn rather than
// fork: the dialog loads keys on a worker thread, and a forked copy of a
// threaded process may find malloc's locks held forever.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/load_report.h"

namespace varnoka {

struct RenderLimits {
  uint32_t cpu_seconds = 10;
  uint64_t memory_bytes = uint64_t{512} << 20;  // plus the file's own size
  std::chrono::milliseconds wall_time{15000};   // then the process is killed
  uint64_t max_reply_bytes = uint64_t{64} << 20;
};

struct RenderRun {
  RenderOutcome outcome = RenderOutcome::kNoRenderer;
  int exit_code = 0;
  int signal = 0;
  std::vector<uint8_t> page;  // with kRendered: the reply's bytes

  RendererEnd End() const { return RendererEnd{outcome, exit_code, signal}; }
};

RenderRun RunRenderer(const std::string& program, const uint8_t* data, size_t size,
                      const RenderLimits& limits);

// Where the metafile renderer is: in the libexec folder beside the running
// program. Builds with the test hooks also take $VARNOKA_WMF_RENDERER when
// set, and where the build put the renderer when nothing is installed.
std::string WmfRendererPath();

}  // namespace varnoka

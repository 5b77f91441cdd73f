// SPDX-License-Identifier: Apache-2.0
// Placeable Windows metafiles. libwmf trusts the records it plays and has
// crashed and looped on hostile files, so it never runs in this process:
// the records are checked here, then a renderer process of its own, with
// CPU, memory and system-call limits, plays them onto a white page at 96
// pixels an inch and hands the page back as PNG bytes, which the PNG decoder
// turns into the 24-bit picture. Whatever the renderer does instead is a
// failed load.
#include <signal.h>

#include <string>

#include "image/decoders.h"
#include "image/render_process.h"
#include "image/wmf_records.h"

namespace varnoka {
namespace {

std::string Describe(const RenderRun& run) {
  switch (run.outcome) {
    case RenderOutcome::kRendered:
      return "rendered";
    case RenderOutcome::kNoRenderer:
      return "the metafile renderer could not be started";
    case RenderOutcome::kRefused:
      return "the metafile renderer declined the file (exit " + std::to_string(run.exit_code) + ")";
    case RenderOutcome::kCrashed:
      return "the metafile renderer was stopped by signal " + std::to_string(run.signal);
    case RenderOutcome::kTimedOut:
      return "the metafile renderer ran out of time";
    case RenderOutcome::kBadReply:
      return "the metafile renderer gave no page";
  }
  return "the metafile renderer failed";
}

}  // namespace

DecodeResult DecodeWmf(const DecodeInput& input, Picture& out) {
  WmfPage page;
  if (DecodeResult r = CheckWmf(input, page); !r.ok()) return r;

  const RenderRun run = RunRenderer(WmfRendererPath(), input.data, input.size, RenderLimits{});
  // Its CPU limit ends the renderer by SIGXCPU, the wall clock by SIGKILL:
  // either way the file took too long, which is not a kind of picture.
  if (run.outcome == RenderOutcome::kTimedOut ||
      (run.outcome == RenderOutcome::kCrashed && run.signal == SIGXCPU)) {
    return DecodeResult::Fail(DecodeStatus::kTooSlow, Describe(run));
  }
  if (run.outcome != RenderOutcome::kRendered) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, Describe(run));
  }
  // The page comes from another process: it is read like any other PNG,
  // and it must be no larger than a page the renderer draws.
  Picture rendered;
  if (DecodeResult r = DecodePng(DecodeInput{run.page.data(), run.page.size(), nullptr}, rendered);
      !r.ok()) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "rendered page unreadable: " + r.message);
  }
  if (rendered.GetWidth() > kWmfMaxSide || rendered.GetHeight() > kWmfMaxSide ||
      (rendered.GetBpp() != 24 && !rendered.IncreaseBpp(24))) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "rendered page unreadable");
  }
  out.Swap(rendered);
  return DecodeResult::Ok();
}

}  // namespace varnoka

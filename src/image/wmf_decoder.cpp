// SPDX-License-Identifier: Apache-2.0
// Placeable Windows metafiles. libwmf trusts the records it plays and has
// crashed and looped on hostile files, so it never runs in this process:
// the records are checked here, then a renderer process of its own, with
// CPU, memory and system-call limits, plays them onto a white page at 96
// pixels an inch and hands the page back as PNG bytes, which the PNG decoder
// turns into the 24-bit picture. Whatever the renderer does instead is a
// failed load.
#include <signal.h>

#include "image/decoders.h"
#include "image/optional_decoders.h"
#include "image/render_process.h"
#include "image/wmf_records.h"

namespace varnoka {

DecodeResult DecodeWmf(const DecodeInput& input, Picture& out) {
  WmfPage page;
  if (DecodeResult r = CheckWmf(input, page); !r.ok()) return r;

  const RenderRun run = RunRenderer(WmfRendererPath(), input.data, input.size, RenderLimits{});
  // Its CPU limit ends the renderer by SIGXCPU, the wall clock by SIGKILL:
  // either way the file took too long, which is not a kind of picture.
  if (run.outcome != RenderOutcome::kRendered) {
    const bool too_slow = run.outcome == RenderOutcome::kTimedOut ||
                          (run.outcome == RenderOutcome::kCrashed && run.signal == SIGXCPU);
    DecodeResult failed =
        DecodeResult::Fail(too_slow ? DecodeStatus::kTooSlow : DecodeStatus::kUnsupported);
    failed.renderer = run.End();
    return failed;
  }
  // The page comes from another process: it is read like any other PNG,
  // and it must be no larger than a page the renderer draws.
  Picture rendered;
  if (DecodeResult r = DecodePng(
          DecodeInput{run.page.data(), run.page.size(), nullptr, nullptr, input.pixel_limit},
          rendered);
      !r.ok()) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "rendered page unreadable: " + r.detail);
  }
  if (rendered.GetWidth() > kWmfMaxSide || rendered.GetHeight() > kWmfMaxSide ||
      (rendered.GetBpp() != 24 && !rendered.IncreaseBpp(24))) {
    return DecodeResult::Fail(DecodeStatus::kUnsupported, "rendered page unreadable");
  }
  out.Swap(rendered);
  return DecodeResult::Ok();
}

std::span<const Decoder> MetafileDecoders() {
  static constexpr Decoder kMetafileDecoders[] = {{ImageFormatCode::kWmf, "WMF", &DecodeWmf}};
  return kMetafileDecoders;
}

}  // namespace varnoka

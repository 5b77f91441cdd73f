// SPDX-License-Identifier: Apache-2.0
// The test build of the renderer misbehaves on request, after it has
// confined itself, so that the tests can show that every kind of failure of
// the renderer is a failed load: VARNOKA_RENDERER_FAULT names the fault.
// The installed renderer has no such hook.
#pragma once

namespace varnoka {

#ifdef VARNOKA_RENDERER_FAULTS
void MisbehaveIfAsked();
#else
inline void MisbehaveIfAsked() {}
#endif

}  // namespace varnoka

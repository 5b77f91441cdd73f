// SPDX-License-Identifier: Apache-2.0
// What a test that drives a program from outside learns from it, in builds
// with VARNOKA_TEST_HOOKS only: a program that says when it got somewhere
// spares the test from guessing with sleeps or from reading kernel state.
#pragma once

namespace varnoka {

// Writes one byte to the descriptor whose number the environment variable
// `variable` holds, and closes it; once per process and variable, so the
// descriptor's number is never written to after it may name another file.
// Does nothing when the variable is not set, or in a build without the hooks.
void TellTestReady(const char* variable);

}  // namespace varnoka

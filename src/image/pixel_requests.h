// SPDX-License-Identifier: Apache-2.0
// How many bytes of pixels this thread has asked for, counted before the
// memory is weighed or allocated. For the tests that prove a decoder refused a
// declared size before the pixels were asked for: pixel memory is mapped
// lazily, so neither the clock nor the process's size shows an allocation.
#pragma once

#include <cstdint>

namespace varnoka {

uint64_t PixelBytesRequested();

// Bytes of large pictures other threads hold, which the free memory a new
// picture is weighed against leaves out.
uint64_t PixelBytesHeldByOtherThreads();

}  // namespace varnoka

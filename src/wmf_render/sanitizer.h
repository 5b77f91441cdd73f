// SPDX-License-Identifier: Apache-2.0
// Whether this build runs under AddressSanitizer, which changes how the
// renderer can limit its memory.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VARNOKA_RENDERER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNOKA_RENDERER_ASAN 1
#endif
#endif

namespace varnoka::sandbox {

#ifdef VARNOKA_RENDERER_ASAN
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace varnoka::sandbox

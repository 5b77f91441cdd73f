// SPDX-License-Identifier: Apache-2.0
// A mapped file that another program cuts short while it is read has pages
// that no longer exist, and a read from one raises SIGBUS, which would end
// the program. While a mapping is watched, the handler puts a page of zeros
// in place of the missing one, so that the read goes on, and remembers that
// it did: the load that was reading then fails.
#pragma once

#include <cstddef>

namespace varnoka::cut_file_guard {

// Watches [begin, begin + length), whole pages. Returns the watch's number,
// or -1 when every slot is taken (the mapping is then read unguarded).
int Watch(const void* begin, size_t length);
void Unwatch(int watch);
// True once a read fell past the end of the file under this watch.
bool Faulted(int watch);

}  // namespace varnoka::cut_file_guard

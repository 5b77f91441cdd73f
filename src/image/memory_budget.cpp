// SPDX-License-Identifier: Apache-2.0
#include "image/memory_budget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>
#else
#include <sys/sysinfo.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace varnoka {
namespace {

#if !defined(__EMSCRIPTEN__)
// The whole of a small /proc file, or nothing.
std::optional<std::string> ReadSmallFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  if (n < 0) return std::nullopt;
  return text;
}
#endif

// The value of "Name:   1234 kB" in a /proc text, in bytes.
std::optional<uint64_t> Field(std::string_view text, std::string_view name) {
  size_t at = 0;
  while ((at = text.find(name, at)) != std::string_view::npos) {
    const bool line_start = at == 0 || text[at - 1] == '\n';
    at += name.size();
    if (!line_start || at >= text.size() || text[at] != ':') continue;
    const size_t digits = text.find_first_of("0123456789", at);
    if (digits == std::string_view::npos) return std::nullopt;
    uint64_t kib = 0;
    const auto [end, error] = std::from_chars(text.data() + digits, text.data() + text.size(), kib);
    if (error != std::errc()) return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

#if !defined(__EMSCRIPTEN__)
// A limit less what is already used; nothing when there is no limit.
std::optional<uint64_t> Left(int resource, uint64_t used) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}
#endif

}  // namespace

std::optional<uint64_t> ParseMeminfo(std::string_view text) {
  const auto swap_free = Field(text, "SwapFree");
  if (const auto available = Field(text, "MemAvailable")) return *available + swap_free.value_or(0);
  const auto free = Field(text, "MemFree");
  if (!free) return std::nullopt;
  return *free + Field(text, "Buffers").value_or(0) + Field(text, "Cached").value_or(0) +
         swap_free.value_or(0);
}

MemoryFacts ReadMemoryFacts() {
  MemoryFacts facts;
#if defined(__EMSCRIPTEN__)
  // In a browser the WebAssembly memory grows up to its maximum and no
  // further, and there is neither /proc nor a resource limit to ask.
  facts.free = uint64_t{emscripten_get_heap_max()} - emscripten_get_heap_size();
  return facts;
#else
  if (const auto meminfo = ReadSmallFile("/proc/meminfo")) facts.free = ParseMeminfo(*meminfo);
#if VARNOKA_TEST_HOOKS
  // The tests set the free memory to show what the budget refuses. Programs
  // people install never read this.
  if (const char* chosen = std::getenv("VARNOKA_TEST_FREE_MEMORY"); chosen && *chosen) {
    facts.free = std::strtoull(chosen, nullptr, 10);
  }
#endif
  if (!facts.free) {
    // Without /proc: what the kernel counts as free, which leaves out the
    // page cache it could give up.
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
      facts.free = (uint64_t{info.freeram} + info.bufferram + info.freeswap) * info.mem_unit;
    }
  }
  const auto status = ReadSmallFile("/proc/self/status");
  const std::string_view text = status ? std::string_view(*status) : std::string_view();
  facts.address_space_left = Left(RLIMIT_AS, Field(text, "VmSize").value_or(0));
  facts.data_left = Left(RLIMIT_DATA, Field(text, "VmData").value_or(0));
  return facts;
#endif
}

uint64_t MemoryAvailable(const MemoryFacts& facts) {
  uint64_t least = UINT64_MAX;
  for (const auto& fact : {facts.free, facts.address_space_left, facts.data_left}) {
    if (fact) least = std::min(least, *fact);
  }
  return least;
}

}  // namespace varnoka

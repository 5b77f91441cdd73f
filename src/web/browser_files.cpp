// SPDX-License-Identifier: Apache-2.0
#include "web/browser_files.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

// The worker script (worker.js) holds the files; these calls reach it. Some
// must wait for the browser (the save picker, a write to the chosen file):
// the engine is built with Asyncify so that the loop simply pauses
// meanwhile, with the worker still answering messages such as Cancel. A
// pause unwinds and rewinds the engine's stack and gives the worker's event
// loop a turn, so the calls made for every batch (reading, writing) do not
// pause unless they must.

// The size of the source, or -1 when there is none under that name.
EM_JS(double, varnoka_source_size, (const char* name),
      { return self.varnokaFiles.sourceSize(UTF8ToString(name)); });
// Bytes from `offset`, as many as fit; 0 at the end, -1 when the read failed,
// -2 when the worker has asked the browser for them already and the engine
// should wait for its answer (varnoka_source_wait) and ask again.
EM_JS(int, varnoka_source_read, (const char* name, double offset, uint8_t* buffer, int capacity),
      { return self.varnokaFiles.read(UTF8ToString(name), offset, buffer, capacity); });
EM_ASYNC_JS(void, varnoka_source_wait, (const char* name),
            { await self.varnokaFiles.waitForRead(UTF8ToString(name)); });
// A sink number above 0; 0 when the user declined to choose where; -1 when
// the output cannot be made.
EM_ASYNC_JS(int, varnoka_sink_open, (const char* name),
            { return await self.varnokaFiles.openSink(UTF8ToString(name)); });
// Takes the bytes at once, without pausing the engine: 1 when taken, 2 when
// taken but the browser is behind with the chosen file and the engine should
// wait for it, 0 when the output failed.
EM_JS(int, varnoka_sink_put, (int sink, const uint8_t* data, int size),
      { return self.varnokaFiles.put(sink, HEAPU8.subarray(data, data + size)); });
EM_ASYNC_JS(int, varnoka_sink_wait, (int sink), { return await self.varnokaFiles.wait(sink); });
EM_ASYNC_JS(int, varnoka_sink_finish, (int sink), { return await self.varnokaFiles.finish(sink); });
EM_ASYNC_JS(void, varnoka_sink_abandon, (int sink), { await self.varnokaFiles.abandon(sink); });

namespace varnoka::web {
namespace {

class BrowserSource final : public ByteSource {
 public:
  BrowserSource(std::string name, uint64_t size) : name_(std::move(name)), size_(size) {}
  long Read(uint8_t* buffer, size_t capacity) override {
    // The worker reads at most this much at once, so the count fits.
    constexpr size_t kMostAtOnce = size_t{1} << 30;
    const int count = static_cast<int>(std::min(capacity, kMostAtOnce));
    int got = varnoka_source_read(name_.c_str(), static_cast<double>(offset_), buffer, count);
    if (got == -2) {
      varnoka_source_wait(name_.c_str());
      got = varnoka_source_read(name_.c_str(), static_cast<double>(offset_), buffer, count);
    }
    if (got > 0) offset_ += static_cast<uint64_t>(got);
    return got;
  }
  std::optional<uint64_t> Size() const override { return size_; }

 private:
  std::string name_;
  uint64_t size_;
  uint64_t offset_ = 0;
};

class BrowserSink final : public ByteSink {
 public:
  explicit BrowserSink(int sink) : sink_(sink) {}
  bool Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      constexpr size_t kMostAtOnce = size_t{1} << 30;
      const size_t part = std::min(size, kMostAtOnce);
      const int taken = varnoka_sink_put(sink_, data, static_cast<int>(part));
      if (taken == 0) return false;
      if (taken == 2 && varnoka_sink_wait(sink_) == 0) return false;
      data += part;
      size -= part;
    }
    return true;
  }
  bool Finish() override { return varnoka_sink_finish(sink_) != 0; }
  void Abandon() override { varnoka_sink_abandon(sink_); }

 private:
  int sink_;
};

}  // namespace

std::unique_ptr<ByteSource> BrowserFiles::OpenSource(const std::string& name) {
  const double size = varnoka_source_size(name.c_str());
  if (size < 0) return nullptr;
  return std::make_unique<BrowserSource>(name, static_cast<uint64_t>(size));
}

std::unique_ptr<ByteSink> BrowserFiles::OpenSink(const std::string& name) {
  const int sink = varnoka_sink_open(name.c_str());
  save_declined_ = sink == 0;
  if (sink <= 0) return nullptr;
  return std::make_unique<BrowserSink>(sink);
}

}  // namespace varnoka::web

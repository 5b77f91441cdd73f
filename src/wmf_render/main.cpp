// SPDX-License-Identifier: Apache-2.0
// varnoka-wmf-render: plays one placeable metafile in a process of its own,
// so that libwmf, which trusts the records it reads, can crash, loop or
// exhaust memory without taking the program that loads the key image along.
// Standard input and output are one socket to that program; see
// image/render_protocol.h for what passes over it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "image/render_protocol.h"
#include "image/wmf_records.h"
#include "wmf_render/faults.h"
#include "wmf_render/page_renderer.h"
#include "wmf_render/sandbox.h"
#include "wmf_render/sanitizer.h"

namespace varnoka {
namespace {

namespace protocol = render_protocol;

bool ReadAll(int fd, void* out, size_t size) {
  auto* p = static_cast<uint8_t*>(out);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int Run() {
  // Nothing but the socket and standard error may stay open.
  close_range(3, ~0U, 0);
  protocol::Request request;
  if (!ReadAll(STDIN_FILENO, &request, sizeof request) ||
      request.magic != protocol::kRequestMagic) {
    return protocol::kBadRequest;
  }
  if (!sandbox::LimitResources(request.cpu_seconds, request.memory_bytes)) {
    return protocol::kNoSandbox;
  }
  PageRenderer renderer;
  if (!renderer.Prepare()) return protocol::kNotRendered;
  if (!sandbox::ConfineSystemCalls()) return protocol::kNoSandbox;

  // From here on the process holds the file's bytes and can touch nothing
  // else.
  std::vector<uint8_t> file;
  std::vector<uint8_t> png;
  try {
    file.resize(request.size);
    if (!ReadAll(STDIN_FILENO, file.data(), file.size())) return protocol::kBadRequest;
    MisbehaveIfAsked();
    // The loading process checked the bytes it sent; these are the ones
    // libwmf will read.
    WmfPage page;
    if (!CheckWmf(DecodeInput{file.data(), file.size(), nullptr}, page).ok()) {
      return protocol::kNotDrawable;
    }
    if (!renderer.Render(file.data(), file.size(), page, png)) return protocol::kNotRendered;
  } catch (const std::bad_alloc&) {
    return protocol::kOutOfMemory;
  }
  protocol::Reply reply;
  reply.size = png.size();
  if (!WriteAll(STDOUT_FILENO, &reply, sizeof reply) ||
      !WriteAll(STDOUT_FILENO, png.data(), png.size())) {
    return protocol::kBadRequest;
  }
  return 0;
}

}  // namespace
}  // namespace varnoka

#ifdef VARNOKA_RENDERER_ASAN
// Under AddressSanitizer an allocation past the data limit returns null, as
// it does without it, and the runtime reports nothing it would have to
// start a program for (the system-call filter forbids that).
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:detect_leaks=0:symbolize=0";
}
#endif

int main(int argc, char** argv) {
  // Killed with the process that started it (the command line or the dialog),
  // or it would render on, up to its CPU limit, for nobody. A parent that
  // died before this line sends no signal: then the parent is no longer the
  // one named on the command line.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc > 1 && getppid() != static_cast<pid_t>(std::atol(argv[1]))) {
    _exit(varnoka::render_protocol::kBadRequest);
  }
  // _exit: nothing of the process's state needs tidying, and the exit
  // handlers of the libraries would only ask for system calls it no longer
  // has.
  _exit(varnoka::Run());
}

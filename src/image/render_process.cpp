// SPDX-License-Identifier: Apache-2.0
#include "image/render_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "image/render_protocol.h"

extern char** environ;

namespace varnoka {
namespace {

namespace protocol = render_protocol;
using Clock = std::chrono::steady_clock;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

pid_t Spawn(const std::string& program, int socket) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The socket is both ends of the conversation; dup2 clears its
  // close-on-exec flag. Nothing else of this process goes along.
  posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, socket, STDOUT_FILENO);
#ifndef VARNOKA_RENDERER_STDERR
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#endif
  // The caller's signal mask and handlers are its own business.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // The renderer ties its life to this process, and checks this process is
  // still its parent once it has done so (see wmf_render/main.cpp).
  std::string parent = std::to_string(getpid());
  char* argv[] = {const_cast<char*>(program.c_str()), parent.data(), nullptr};
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Waits for the process to end until the deadline, then kills it; returns
// its wait status and whether it had to be killed.
int Reap(pid_t pid, Clock::time_point deadline, bool& killed) {
  int status = 0;
  auto pause = std::chrono::microseconds(200);
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  killed = true;
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Sends the request and the bytes while reading the reply, so that neither
// side waits on a full socket buffer, until the process closes its end, the
// reply grows past its bound or the deadline passes. False on the last two.
bool Converse(int socket, const uint8_t* data, size_t size, const RenderLimits& limits,
              Clock::time_point deadline, std::vector<uint8_t>& reply) {
  protocol::Request request;
  request.cpu_seconds = limits.cpu_seconds;
  request.memory_bytes = limits.memory_bytes + size;
  request.size = size;
  const auto* header = reinterpret_cast<const uint8_t*>(&request);
  size_t header_sent = 0, data_sent = 0;
  uint8_t buffer[65536];
  while (true) {
    const bool sending = data_sent < size;
    pollfd p{socket, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (sending && (p.revents & POLLOUT)) {
      ssize_t n;
      if (header_sent < sizeof request) {
        n = send(socket, header + header_sent, sizeof request - header_sent, MSG_NOSIGNAL);
        if (n > 0) header_sent += static_cast<size_t>(n);
      } else {
        n = send(socket, data + data_sent, size - data_sent, MSG_NOSIGNAL);
        if (n > 0) data_sent += static_cast<size_t>(n);
      }
      // The process stopped reading: what it says, if anything, is its answer.
      if (n < 0 && errno != EINTR && errno != EAGAIN) data_sent = size;
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
      if (n > 0) {
        if (reply.size() + static_cast<size_t>(n) > limits.max_reply_bytes) return false;
        reply.insert(reply.end(), buffer, buffer + n);
      }
    }
  }
}

bool WellFormed(std::vector<uint8_t>& reply) {
  protocol::Reply header;
  if (reply.size() < sizeof header) return false;
  std::memcpy(&header, reply.data(), sizeof header);
  if (header.magic != protocol::kReplyMagic || header.size != reply.size() - sizeof header) {
    return false;
  }
  reply.erase(reply.begin(), reply.begin() + sizeof header);
  return true;
}

}  // namespace

RenderRun RunRenderer(const std::string& program, const uint8_t* data, size_t size,
                      const RenderLimits& limits) {
  RenderRun run;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return run;
  Descriptor ours(ends[0]), theirs(ends[1]);
  const Clock::time_point deadline = Clock::now() + limits.wall_time;
  const pid_t pid = Spawn(program, theirs.get());
  theirs.reset();
  if (pid < 0) return run;

  std::vector<uint8_t> reply;
  const bool answered = Converse(ours.get(), data, size, limits, deadline, reply);
  ours.reset();
  bool killed = false;
  // A process that has closed its end has nothing left to do but exit; one
  // that has not gets no more time.
  const int status = Reap(pid, answered ? deadline : Clock::now(), killed);
  if (!answered) {
    run.outcome = Clock::now() >= deadline ? RenderOutcome::kTimedOut : RenderOutcome::kBadReply;
  } else if (killed) {
    run.outcome = RenderOutcome::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    run.outcome = RenderOutcome::kCrashed;
    run.signal = WTERMSIG(status);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.outcome = RenderOutcome::kRefused;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (!WellFormed(reply)) {
    run.outcome = RenderOutcome::kBadReply;
  } else {
    run.outcome = RenderOutcome::kRendered;
    run.page = std::move(reply);
  }
  return run;
}

std::string WmfRendererPath() {
  constexpr const char* kName = "varnoka-wmf-render";
#if VARNOKA_TEST_HOOKS
  // The tests swap in a renderer that misbehaves on request. Programs people
  // install never read this: any environment could hand them another binary.
  if (const char* chosen = std::getenv("VARNOKA_WMF_RENDERER"); chosen && *chosen) return chosen;
#endif
  std::string installed;
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    installed.assign(self, static_cast<size_t>(n));
    installed.erase(installed.rfind('/') + 1);
    installed += VARNOKA_LIBEXEC_FROM_BINDIR "/";
    installed += kName;
  }
#if VARNOKA_TEST_HOOKS
  // Test programs run from the build tree, where nothing is installed yet.
  if (installed.empty() || access(installed.c_str(), X_OK) != 0) return VARNOKA_WMF_RENDERER_BUILT;
#endif
  return installed;
}

}  // namespace varnoka

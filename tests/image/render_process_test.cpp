// SPDX-License-Identifier: Apache-2.0
// The renderer process as the loading process sees it: every way the
// renderer can fail is an outcome, never a crash or a hang of the caller.
// The faulty renderer is the real one with a hook that misbehaves, on
// request, after the sandbox is in place.
#include "image/render_process.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "image/decoders.h"
#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

std::vector<uint8_t> Metafile() {
  return testing::ReadFileBytes(testing::TestDataPath("wmf/two_rectangles.wmf"));
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnvironment() { unsetenv(name_); }

 private:
  const char* name_;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Under AddressSanitizer the renderer's runtime catches a fault or an
// allocation past its limit itself and starts a report, whose system calls
// the filter forbids: it ends by SIGSYS instead.
bool SanitizerStopped(const RenderRun& run) {
  return kSanitized && run.outcome == RenderOutcome::kCrashed && run.signal == SIGSYS;
}

TEST(RenderProcessTest, EveryFailureOfTheRendererIsAnOutcome) {
  struct Case {
    const char* fault;
    RenderOutcome outcome;
    int signal_or_exit;  // the signal for kCrashed, the exit code for kRefused
    int wall_seconds;    // more than the CPU limit needs on a busy machine
    uint32_t cpu_seconds = 1;
    // A fault AddressSanitizer's runtime sees first (SanitizerStopped).
    bool sanitizer_catches = false;
  };
  const Case cases[] = {
      {"crash", RenderOutcome::kCrashed, SIGSEGV, 60, 1, true},
      // Opening a file is refused; making a socket ends it.
      {"escape", RenderOutcome::kCrashed, SIGSYS, 60},
      // Its allocations fail at the address-space limit, long before the
      // 4 GiB it tries for.
      {"memory", RenderOutcome::kRefused, 5, 60, 20, true},
      // Waits on its input without using the CPU: the wall clock ends it.
      {"hang", RenderOutcome::kTimedOut, 0, 1},
      // The CPU limit: SIGXCPU after one second of it.
      {"spin", RenderOutcome::kCrashed, SIGXCPU, 60},
      {"flood", RenderOutcome::kBadReply, 0, 60},
  };
  RenderLimits limits;
  limits.memory_bytes = uint64_t{256} << 20;
  limits.max_reply_bytes = uint64_t{1} << 20;
  const std::vector<uint8_t> wmf = Metafile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ScopedEnvironment fault("VARNOKA_RENDERER_FAULT", c.fault);
    limits.wall_time = std::chrono::seconds(c.wall_seconds);
    limits.cpu_seconds = c.cpu_seconds;
    const RenderRun run = RunRenderer(VARNOKA_FAULTY_WMF_RENDERER, wmf.data(), wmf.size(), limits);
    EXPECT_TRUE(run.page.empty());
    // Under the sanitizers such a row ends in the sanitizer's stop or as
    // anywhere else; every other row ends as anywhere else.
    const bool expected =
        run.outcome == c.outcome &&
        (c.outcome != RenderOutcome::kCrashed || run.signal == c.signal_or_exit) &&
        (c.outcome != RenderOutcome::kRefused || run.exit_code == c.signal_or_exit);
    const bool stopped = c.sanitizer_catches && SanitizerStopped(run);
    EXPECT_TRUE(expected || stopped) << "outcome " << static_cast<int>(run.outcome) << ", signal "
                                     << run.signal << ", exit " << run.exit_code;
  }
}

TEST(RenderProcessTest, AWellBehavedRendererAnswersWithThePage) {
  const std::vector<uint8_t> wmf = Metafile();
  const RenderRun run = RunRenderer(VARNOKA_FAULTY_WMF_RENDERER, wmf.data(), wmf.size(), {});
  ASSERT_EQ(run.outcome, RenderOutcome::kRendered);
  ASSERT_GT(run.page.size(), 8u);
  EXPECT_EQ(run.page[1], 'P');  // "\x89PNG"

  // A program that is not there, and one that neither reads nor answers
  // (the bytes it leaves unread must not end this process with SIGPIPE).
  EXPECT_EQ(RunRenderer("/nonexistent/renderer", wmf.data(), wmf.size(), {}).outcome,
            RenderOutcome::kNoRenderer);
  const std::vector<uint8_t> large(size_t{8} << 20, 0x55);
  EXPECT_EQ(RunRenderer("/bin/true", large.data(), large.size(), {}).outcome,
            RenderOutcome::kBadReply);
}

// The renderer's pid once `parent` has started it, or 0.
pid_t ChildOf(pid_t parent) {
  for (int i = 0; i < 2000; ++i) {
    const std::string path =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    std::ifstream children(path);
    pid_t child = 0;
    if (children >> child && child > 0) return child;
    usleep(5000);
  }
  return 0;
}

// Whether the process has ended (a zombie nobody reaps counts as ended).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// A loading process that is killed takes its renderer along, instead of
// leaving it to spin up to its CPU limit.
TEST(RenderProcessTest, TheRendererDiesWithItsParent) {
  ScopedEnvironment fault("VARNOKA_RENDERER_FAULT", "spin");
  const std::vector<uint8_t> wmf = Metafile();
  const pid_t loader = fork();
  if (loader == 0) {
    RenderLimits limits;
    limits.cpu_seconds = 120;
    limits.wall_time = std::chrono::seconds(120);
    RunRenderer(VARNOKA_FAULTY_WMF_RENDERER, wmf.data(), wmf.size(), limits);
    _exit(0);
  }
  const pid_t renderer = ChildOf(loader);
  ASSERT_GT(renderer, 0);
  kill(loader, SIGKILL);
  waitpid(loader, nullptr, 0);
  // Polled, not timed: a renderer that outlives this is the fault.
  bool ended = false;
  for (int i = 0; i < 3000 && !(ended = Ended(renderer)); ++i) usleep(10000);
  EXPECT_TRUE(ended);
  if (!ended) kill(renderer, SIGKILL);
}

// Through the decoder and Load: a renderer that crashes is a failed load
// that keeps the picture held before.
TEST(RenderProcessTest, ACrashingRendererIsAFailedLoad) {
  ScopedEnvironment renderer("VARNOKA_WMF_RENDERER", VARNOKA_FAULTY_WMF_RENDERER);
  ScopedEnvironment fault("VARNOKA_RENDERER_FAULT", "crash");
  const std::vector<uint8_t> wmf = Metafile();
  Picture direct;
  const DecodeResult r = DecodeWmf(DecodeInput{wmf.data(), wmf.size(), nullptr}, direct);
  EXPECT_EQ(r.status, DecodeStatus::kUnsupported);
  ASSERT_TRUE(r.renderer.has_value());
  EXPECT_EQ(r.renderer->outcome, RenderOutcome::kCrashed);
  EXPECT_NE(r.renderer->signal, 0);

  testing::TempDir dir;
  testing::WriteFileBytes(dir.File("drawing.wmf"), wmf);
  Picture p = testing::MakeNoisyPicture(2, 2, 3);
  const RGBQUAD before = p.GetPixelColor(0, 0);
  const DecodeResult loaded = p.Load(dir.File("drawing.wmf"), ImageFormatCodeForExtension("wmf"));
  EXPECT_EQ(loaded.status, DecodeStatus::kUnsupported);
  EXPECT_EQ(loaded.renderer.has_value() ? loaded.renderer->signal : 0, r.renderer->signal);
  EXPECT_EQ(p.GetPixelColor(0, 0), before);
}

}  // namespace
}  // namespace varnoka

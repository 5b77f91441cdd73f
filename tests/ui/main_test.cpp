// SPDX-License-Identifier: Apache-2.0
// What the desktop program's main sets up before its dialog runs, seen from
// outside: the program is started on the offscreen platform.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "varnoka_version.h"

namespace varnoka::ui::testing {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

uint64_t StatusMask(const std::string& proc, const char* field) {
  std::istringstream status(Slurp(proc + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field)), nullptr, 16);
  }
  return 0;
}

// A run ended by a signal leaves no partial output, as with the command
// line: every signal that ends the process by default is caught.
TEST(MainTest, EveryTerminatingSignalIsCaught) {
  varnoka::testing::TempDir dir;
  // The program says on this pipe when its handlers are in place.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    close(ready[0]);
    setenv("VARNOKA_TEST_HANDLERS_FD", std::to_string(ready[1]).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char program[] = VARNOKA_UI_PATH;
    char* argv[] = {program, nullptr};
    execv(program, argv);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  close(ready[1]);
  char byte = 0;
  const ssize_t got = read(ready[0], &byte, 1);
  close(ready[0]);
  if (got != 1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_EQ(got, 1) << "the program ended before its handlers were in place";
  const std::string proc = "/proc/" + std::to_string(pid);
  const uint64_t caught = StatusMask(proc, "SigCgt:");
  const uint64_t ignored = StatusMask(proc, "SigIgn:");
  auto bit = [](int signal) { return uint64_t{1} << (signal - 1); };
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM,
                     SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU}) {
    EXPECT_TRUE(caught & bit(signal)) << strsignal(signal);
  }
  EXPECT_TRUE(ignored & bit(SIGXFSZ));

  kill(pid, SIGTERM);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM) << wait_status;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

struct Finished {
  int status = -1;  // as waitpid gives it
  std::string out;
};

// Runs the program with `args` and no display of any kind: a program that
// tried to open its window would fail to start.
Finished RunWithoutDisplay(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    std::vector<char*> argv;
    std::string program = VARNOKA_UI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  Finished result;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

TEST(MainTest, HelpAndVersionAreAnsweredWithoutOpeningTheDialog) {
  struct Case {
    std::vector<std::string> args;
    std::string starts_with;  // of what is printed
  };
  const std::string version = std::string("varnoka ") + VARNOKA_VERSION_FULL + "\n";
  const Case cases[] = {
      {{"--help"}, "usage: varnoka [FILE...]\n"},
      {{"-h"}, "usage: varnoka [FILE...]\n"},
      {{"--version"}, version},
      // Files before it do not matter; the first of the two asked for wins.
      {{"notes.txt", "--version", "--help"}, version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Finished run = RunWithoutDisplay(c.args);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.out.substr(0, c.starts_with.size()), c.starts_with);
  }
  // The whole version, as the build's project version sets it.
  EXPECT_EQ(std::string(VARNOKA_VERSION_FULL).find_first_not_of("0123456789."), std::string::npos);
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2);
  // After "--" they are file names: the program then wants its display.
  const Finished files = RunWithoutDisplay({"--", "--version"});
  EXPECT_FALSE(WIFEXITED(files.status) && WEXITSTATUS(files.status) == 0 && files.out == version);
}

}  // namespace
}  // namespace varnoka::ui::testing

// SPDX-License-Identifier: Apache-2.0
// What the desktop program's main sets up before its dialog runs, seen from
// outside: the program is started on the offscreen platform.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_support.h"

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
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char program[] = VARNOKA_UI_PATH;
    char* argv[] = {program, nullptr};
    execv(program, argv);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // The dialog waits for events once everything is set up.
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string wchan;
  for (int i = 0; i < 3000 && wchan.find("poll") == std::string::npos; ++i) {
    usleep(10000);
    wchan = Slurp(proc + "/wchan");
  }
  EXPECT_NE(wchan.find("poll"), std::string::npos) << wchan;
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

}  // namespace
}  // namespace varnoka::ui::testing

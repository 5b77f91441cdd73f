// SPDX-License-Identifier: Apache-2.0
#include "platform/process_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace varnoka::process_signals {
namespace {

// The registers hold as many records as are made at once, past the blocks
// they start with, and the handlers' walk reaches every one.
TEST(ProcessSignalsTest, PendingNamesPastTheFirstBlocksAreRemoved) {
  testing::TempDir dir;
  const int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const size_t count = 2 * kSlotsPerBlock + 3;
  std::vector<std::unique_ptr<PendingName>> names;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = "pending" + std::to_string(i);
    testing::WriteFileBytes(dir.File(name), {1});
    names.push_back(std::make_unique<PendingName>());
    ASSERT_TRUE(names.back()->Record(folder, name.c_str())) << name;
  }
  EXPECT_GE(PendingNameCapacity(), count);
  // A name forgotten is left alone, and its slot is taken again first.
  names[5]->Forget();
  testing::WriteFileBytes(dir.File("kept"), {1});
  DiscardPendingNames();
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"kept", "pending5"}));
  const size_t capacity = PendingNameCapacity();
  PendingName again;
  ASSERT_TRUE(again.Record(folder, "again"));
  EXPECT_EQ(PendingNameCapacity(), capacity);
  // A name longer than a slot holds is refused, never cut.
  PendingName long_name;
  EXPECT_FALSE(long_name.Record(folder, std::string(kPendingNameSize, 'x').c_str()));
  names.clear();
  close(folder);
}

// Reads one byte at `offset` of a file mapped whole, after cutting the file
// to one page; a child's helper, so it ends the child on failure.
uint8_t ReadPastTheCut(const std::string& path, MappingWatch* watch) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  testing::WriteFileBytes(path, std::vector<uint8_t>(4 * page, 7));
  const int fd = open(path.c_str(), O_RDONLY);
  void* p = mmap(nullptr, 4 * page, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (p == MAP_FAILED) _exit(20);
  if (watch && !watch->Start(p, 4 * page)) _exit(21);
  if (truncate(path.c_str(), static_cast<off_t>(page)) != 0) _exit(22);
  return static_cast<volatile uint8_t*>(p)[2 * page + 5];
}

// Whichever comes first, a mapping's watch or the front end's installation,
// the same handlers result: a fault in a watched mapping reads zeros, any
// other SIGBUS still removes the pending names before it ends the process.
// The watched read needs the fault's true address (see mapped_file_test).
// ctest label: fault_address
TEST(ProcessSignalsTest, TheOrderOfInstallationMakesNoDifference) {
  for (const bool watch_first : {true, false}) {
    SCOPED_TRACE(watch_first ? "watch first" : "installed first");
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("pending"), {1});
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      // As in a program without a sanitizer's runtime, which would take
      // SIGBUS before this module.
      signal(SIGBUS, SIG_DFL);
      const int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY);
      PendingName pending;
      if (!pending.Record(folder, "pending")) _exit(10);
      MappingWatch watch;
      if (!watch_first) Install();
      if (ReadPastTheCut(dir.File("watched"), &watch) != 0 || !watch.Faulted()) _exit(11);
      if (watch_first) Install();
      ReadPastTheCut(dir.File("unwatched"), nullptr);
      _exit(12);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS)
        << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                              : std::string(strsignal(WTERMSIG(status))));
    EXPECT_FALSE(std::filesystem::exists(dir.File("pending")));
  }
}

}  // namespace
}  // namespace varnoka::process_signals

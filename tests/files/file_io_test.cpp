// SPDX-License-Identifier: Apache-2.0
#include "files/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/process_signals.h"
#include "support/system_faults.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::ScopedSystemFaults;
using testing::SystemFaults;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

// How an output is kept until it has its name: an anonymous file (O_TMPFILE,
// what ext4 and tmpfs give) or a hidden temporary file (NFS, vfat, CIFS).
enum class TempKind { kAnonymous, kNamed };

std::string KindName(const ::testing::TestParamInfo<TempKind>& info) {
  return info.param == TempKind::kAnonymous ? "Anonymous" : "Named";
}

uint32_t PermissionsOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class FileIoTest : public ::testing::TestWithParam<TempKind> {
 protected:
  // Faults every test of the fixture starts from: a file system without
  // anonymous files for kNamed.
  SystemFaults Faults() const {
    SystemFaults faults;
    if (GetParam() == TempKind::kNamed) {
      faults.openat = [](const char*, int flags) {
        return (flags & O_TMPFILE) == O_TMPFILE ? EOPNOTSUPP : 0;
      };
    }
    return faults;
  }

  std::unique_ptr<OutputFile> Create(const std::string& name, OutputRequest request = {}) {
    request.path = dir.File(name);
    FileError error;
    std::unique_ptr<OutputFile> out = RealFileSystem().CreateOutput(request, error);
    EXPECT_TRUE(out) << name << ": kind " << static_cast<int>(error.kind) << ", "
                     << std::strerror(error.system_error);
    return out;
  }

  // Writes `bytes` to a new output for `name` and commits it.
  bool WriteAndCommit(const std::string& name, const Bytes& bytes, bool replace,
                      OutputRequest request = {}, FileError* error = nullptr) {
    std::unique_ptr<OutputFile> out = Create(name, request);
    if (!out || !out->Write(bytes.data(), bytes.size())) return false;
    const bool committed = out->Commit(replace);
    if (error) *error = out->Error();
    return committed;
  }

  testing::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, FileIoTest,
                         ::testing::Values(TempKind::kAnonymous, TempKind::kNamed), KindName);

// The convention of gzip and xz: an output takes its input's permission bits
// (a 0600 secret stays 0600) and one made from no file gets what the umask
// allows, whether or not it replaces a file: a replaced file's bits are never
// kept, or a file left 0644 under the name would publish a 0600 secret.
TEST_P(FileIoTest, PermissionsComeFromTheInputOnly) {
  struct Case {
    const char* why;
    std::optional<uint32_t> input;
    std::optional<uint32_t> replaced;
    mode_t umask;
    uint32_t expected;
  };
  const Case cases[] = {
      {"a private input", 0600, std::nullopt, 022, 0600},
      {"a group-readable input", 0640, std::nullopt, 022, 0640},
      {"the input's bits, not the umask's", 0755, std::nullopt, 077, 0755},
      {"no input file", std::nullopt, std::nullopt, 027, 0640},
      {"a private input over a shared file", 0600, 0644, 022, 0600},
      {"... over a file anyone may write", 0600, 0666, 0, 0600},
      {"a shared input over a private file", 0644, 0600, 022, 0644},
      {"no input file over a shared file", std::nullopt, 0666, 077, 0600},
      {"setuid, setgid and sticky dropped", 07755, std::nullopt, 022, 0755},
      {"... also when replacing", 06711, 04755, 022, 0711},
  };
  ScopedSystemFaults faults(Faults());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string path = dir.File("out");
    std::filesystem::remove(path);
    if (c.replaced) {
      testing::WriteFileBytes(path, {1});
      chmod(path.c_str(), *c.replaced);
    }
    const mode_t saved = umask(c.umask);
    OutputRequest request;
    request.permissions = c.input;
    const bool committed = WriteAndCommit("out", {1, 2, 3}, true, request);
    umask(saved);
    ASSERT_TRUE(committed);
    EXPECT_EQ(PermissionsOf(path), c.expected);
  }
}

// Run as root over a file another user left in a shared sticky folder (as
// /tmp is), the output is root's own: handing it to the file's old owner
// would give them the plaintext.
TEST_P(FileIoTest, AReplacedFileGoesToTheRunner) {
  const std::optional<testing::OtherUser> other = testing::SecondUser();
  if (!other) GTEST_SKIP() << testing::kNeedsRoot;
  ScopedSystemFaults faults(Faults());
  const std::string shared = dir.File("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string path = shared + "/theirs";
  testing::WriteFileBytes(path, {1});
  ASSERT_EQ(chown(path.c_str(), other->uid, other->gid), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  OutputRequest request;
  request.permissions = 0600;
  ASSERT_TRUE(WriteAndCommit("shared/theirs", {2}, true, request));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_gid, getegid());
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(testing::ReadFileBytes(path), Bytes{2});
}

// A temporary file others can open while the plaintext is being written
// would leak it, whatever its final permissions.
TEST_P(FileIoTest, AnOutputIsPrivateUntilCommitted) {
  ScopedSystemFaults faults(Faults());
  OutputRequest request;
  request.permissions = 0644;
  std::unique_ptr<OutputFile> out = Create("out", request);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write(Bytes{1, 2}.data(), 2));
  for (const std::string& name : dir.Entries()) {
    EXPECT_EQ(PermissionsOf(dir.File(name)), 0600u) << name;
  }
  EXPECT_EQ(dir.Entries().size(), GetParam() == TempKind::kNamed ? 1u : 0u);
  out.reset();
  EXPECT_EQ(dir.Entries(), Names{});
}

// Write errors that NFS or a quota report only at fdatasync or close must
// arrive before the output has a name: then nothing is published and a file
// under the name stays as it was.
TEST_P(FileIoTest, NothingIsPublishedUntilTheDataIsOnTheDisk) {
  struct Case {
    const char* why;
    bool sync_fails;
    bool close_fails;
    int error;
    bool existing;
  };
  const Case cases[] = {
      {"fdatasync fails", true, false, EIO, false},
      {"fdatasync fails over a file", true, false, ENOSPC, true},
      {"close fails", false, true, EDQUOT, false},
      {"close fails over a file", false, true, EIO, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(dir.File("out"));
    if (c.existing) testing::WriteFileBytes(dir.File("out"), {7, 7});
    SystemFaults f = Faults();
    if (c.sync_fails) f.fdatasync = [&](int) { return c.error; };
    if (c.close_fails) f.close = [&](int fd) { return testing::IsOutputFile(fd) ? c.error : 0; };
    ScopedSystemFaults faults(std::move(f));
    FileError error;
    EXPECT_FALSE(WriteAndCommit("out", {1, 2, 3}, true, {}, &error));
    EXPECT_EQ(error.kind, FileError::Kind::kSystem);
    EXPECT_EQ(error.system_error, c.error);
    EXPECT_EQ(dir.Entries(), c.existing ? Names{"out"} : Names{});
    if (c.existing) {
      EXPECT_EQ(testing::ReadFileBytes(dir.File("out")), (Bytes{7, 7}));
    }
  }

  // And in a run that succeeds, the order: flush, close, then the name.
  std::vector<std::string> calls;
  SystemFaults f = Faults();
  f.fdatasync = [&](int) {
    calls.push_back("fdatasync");
    return 0;
  };
  f.close = [&](int fd) {
    if (testing::IsOutputFile(fd)) calls.push_back("close");
    return 0;
  };
  auto naming = [&](const char*, const char* new_name) {
    if (std::string(new_name) == "ordered") calls.push_back("name");
    return 0;
  };
  f.linkat = naming;
  f.rename = naming;
  ScopedSystemFaults faults(std::move(f));
  ASSERT_TRUE(WriteAndCommit("ordered", {1}, false));
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"fdatasync", "close", "name"}));
}

// The side name of a replacing anonymous output and the hidden temporary of
// a named one must both fit beside any name the folder can hold.
TEST_P(FileIoTest, LongNamesAreWrittenAndReplaced) {
  ScopedSystemFaults faults(Faults());
  const std::string longest(NAME_MAX, 'n');
  ASSERT_TRUE(WriteAndCommit(longest, {1}, false));
  ASSERT_TRUE(WriteAndCommit(longest, {2}, true));
  EXPECT_EQ(testing::ReadFileBytes(dir.File(longest)), Bytes{2});
  EXPECT_EQ(dir.Entries(), Names{longest});

  // One byte more can never be named: said before any data is written.
  OutputRequest request;
  request.path = dir.File(longest + "x");
  FileError error;
  EXPECT_EQ(RealFileSystem().CreateOutput(request, error), nullptr);
  EXPECT_EQ(error.system_error, ENAMETOOLONG);
}

// Whether the name is free is judged at the commit: another run may have
// created the file, or put something else there, while this one was busy.
TEST_P(FileIoTest, TheNameIsJudgedWhenTheOutputIsCommitted) {
  struct Case {
    const char* why;
    std::function<void(const std::string&)> meanwhile;
    bool replace;
    bool committed;
    FileError::Kind error;
  };
  const auto other_run = [](const std::string& path) { testing::WriteFileBytes(path, {9}); };
  const Case cases[] = {
      {"another run wrote it; not to be replaced", other_run, false, false,
       FileError::Kind::kExists},
      {"another run wrote it; replaced", other_run, true, true, FileError::Kind::kNone},
      {"a FIFO appeared", [](const std::string& path) { mkfifo(path.c_str(), 0600); }, true, false,
       FileError::Kind::kNotRegularFile},
      {"a folder appeared", [](const std::string& path) { mkdir(path.c_str(), 0700); }, true, false,
       FileError::Kind::kNotRegularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(dir.File("out"));
    ScopedSystemFaults faults(Faults());
    std::unique_ptr<OutputFile> out = Create("out");
    ASSERT_TRUE(out->Write(Bytes{1}.data(), 1));
    c.meanwhile(dir.File("out"));
    EXPECT_EQ(out->Commit(c.replace), c.committed);
    EXPECT_EQ(out->Error().kind, c.error);
    if (c.error == FileError::Kind::kExists) {
      EXPECT_EQ(testing::ReadFileBytes(dir.File("out")), Bytes{9});
      // Asked again, the caller may allow it.
      EXPECT_TRUE(out->Commit(true));
    }
    out.reset();
    EXPECT_EQ(dir.Entries(), Names{"out"});
    if (std::filesystem::is_regular_file(dir.File("out")) && c.committed) {
      EXPECT_EQ(testing::ReadFileBytes(dir.File("out")), Bytes{1});
    }
  }

  // The same between the look at the name and the link itself.
  std::filesystem::remove_all(dir.File("out"));
  bool created = false;
  SystemFaults f = Faults();
  auto create_first = [&](const char*, const char* new_name) {
    if (!created && std::string(new_name) == "raced") {
      created = true;
      testing::WriteFileBytes(dir.File("raced"), {9});
    }
    return 0;
  };
  f.linkat = create_first;
  f.rename = create_first;
  ScopedSystemFaults faults(std::move(f));
  ASSERT_TRUE(WriteAndCommit("raced", {1}, true));
  EXPECT_TRUE(created);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("raced")), Bytes{1});
  EXPECT_EQ(dir.Entries(), Names{"raced"});
}

TEST_P(FileIoTest, TheProtectedFileIsNeverReplaced) {
  ScopedSystemFaults faults(Faults());
  testing::WriteFileBytes(dir.File("key.bmp"), {5});
  ASSERT_EQ(link(dir.File("key.bmp").c_str(), dir.File("alias.bmp").c_str()), 0);
  OutputRequest request;
  request.protected_file = IdentityOfPath(dir.File("key.bmp"));
  for (const char* name : {"key.bmp", "alias.bmp"}) {
    FileError error;
    EXPECT_FALSE(WriteAndCommit(name, {1}, true, request, &error)) << name;
    EXPECT_EQ(error.kind, FileError::Kind::kIsProtected) << name;
  }
  EXPECT_EQ(testing::ReadFileBytes(dir.File("key.bmp")), Bytes{5});
  EXPECT_EQ(dir.Entries(), (Names{"alias.bmp", "key.bmp"}));
}

TEST_P(FileIoTest, RunsToOneAbsentNameAtOnceAllSucceed) {
  ScopedSystemFaults faults(Faults());
  constexpr int kRuns = 4;
  std::vector<std::unique_ptr<OutputFile>> outputs;
  for (int i = 0; i < kRuns; ++i) {
    outputs.push_back(Create("same"));
    ASSERT_TRUE(outputs.back()->Write(testing::PatternBytes(1000, i).data(), 1000));
  }
  bool committed[kRuns] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] { committed[i] = outputs[i]->Commit(true); });
  }
  for (std::thread& t : threads) t.join();
  outputs.clear();
  for (int i = 0; i < kRuns; ++i) EXPECT_TRUE(committed[i]) << i;
  EXPECT_EQ(dir.Entries(), Names{"same"});
}

// Positioned writes land in any order, from several threads: the file is
// right once all are in, through short writes and interruptions, and it
// follows what Write wrote before them.
TEST_P(FileIoTest, PositionedWritesInAnyOrderMakeTheFile) {
  const Bytes header = {9, 8, 7};
  const Bytes data = testing::PatternBytes(64 * 1024 + 17, 4);
  constexpr size_t kPiece = 4096;
  SystemFaults f = Faults();
  int calls = 0;
  f.pwrite = [&](int, size_t& size, uint64_t) {
    ++calls;
    if (calls % 3 == 0) return EINTR;
    if (calls % 3 == 1) size = std::min<size_t>(size, 1000);  // a short write
    return 0;
  };
  ScopedSystemFaults faults(std::move(f));
  std::unique_ptr<OutputFile> out = Create("out");
  ASSERT_TRUE(out->WritesAnywhere());
  ASSERT_TRUE(out->Write(header.data(), header.size()));
  std::vector<size_t> starts;
  for (size_t at = 0; at < data.size(); at += kPiece) starts.push_back(at);
  std::reverse(starts.begin(), starts.end());
  std::vector<std::thread> writers;
  std::mutex mutex;  // the hook counts
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&, t] {
      for (size_t i = static_cast<size_t>(t); i < starts.size(); i += 3) {
        const size_t n = std::min(kPiece, data.size() - starts[i]);
        std::lock_guard lock(mutex);
        EXPECT_TRUE(out->WriteAt(data.data() + starts[i], n, starts[i]));
      }
    });
  }
  for (std::thread& t : writers) t.join();
  ASSERT_TRUE(out->Commit(false));
  Bytes want = header;
  want.insert(want.end(), data.begin(), data.end());
  EXPECT_EQ(testing::ReadFileBytes(dir.File("out")), want);
  EXPECT_GT(calls, static_cast<int>(starts.size()));

  // A write that fails says why; the output is then never published.
  SystemFaults full = Faults();
  full.pwrite = [](int, size_t&, uint64_t) { return ENOSPC; };
  ScopedSystemFaults no_room(std::move(full));
  std::unique_ptr<OutputFile> second = Create("second");
  EXPECT_FALSE(second->WriteAt(data.data(), 10, 0));
  EXPECT_EQ(second->Error().system_error, ENOSPC);
  second.reset();
  EXPECT_EQ(dir.Entries(), Names{"out"});
}

// An output is flushed as it grows, so that the flush before it takes its
// name finds little left; writers wait while 16 MiB are not yet flushed.
// Linux reports a write error to a descriptor once, so an error met by one
// of those flushes must fail the output itself: the last flush would find
// nothing wrong.
TEST_P(FileIoTest, OutputsAreFlushedAsTheyGrow) {
  constexpr size_t kPiece = size_t{4} << 20;
  const Bytes piece(kPiece, 3);
  struct Case {
    const char* why;
    size_t pieces;
    int first_flush_error;
  };
  const Case cases[] = {
      {"smaller than a step: only the last flush", 0, 0},
      {"many steps: flushed while written", 6, 0},
      {"a flush on the way fails", 6, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::atomic<int> flushes{0};
    SystemFaults f = Faults();
    f.fdatasync = [&](int) { return flushes++ == 0 ? c.first_flush_error : 0; };
    ScopedSystemFaults faults(std::move(f));
    std::unique_ptr<OutputFile> out = Create("out");
    ASSERT_TRUE(out);
    bool written = out->Write(Bytes{1, 2, 3}.data(), 3);
    for (size_t i = 0; written && i < c.pieces; ++i) {
      written = out->WriteAt(piece.data(), piece.size(), (c.pieces - 1 - i) * kPiece);
    }
    if (c.pieces == 0) {
      EXPECT_EQ(flushes, 0);
    } else {
      EXPECT_GE(flushes, 1);
    }
    const bool committed = written && out->Commit(false);
    EXPECT_EQ(committed, c.first_flush_error == 0);
    EXPECT_EQ(out->Error().system_error, c.first_flush_error);
    out.reset();
    EXPECT_EQ(dir.Entries(), committed ? Names{"out"} : Names{});
    std::filesystem::remove(dir.File("out"));
  }
}

// /proc names anonymous files for linking; chroots and small sandboxes have
// none. The output then goes through a named temporary, whether /proc is
// missing from the start or only when the output is committed.
TEST(FileIoNoProcTest, OutputsAreStillPublished) {
  struct Case {
    const char* why;
    bool missing_at_start;
    bool replace;
  };
  const Case cases[] = {
      {"missing from the start", true, false},
      {"missing from the start, replacing", true, true},
      {"gone at the commit", false, false},
      {"gone at the commit, replacing", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::TempDir dir;
    if (c.replace) {
      testing::WriteFileBytes(dir.File("out"), {9});
      chmod(dir.File("out").c_str(), 0604);
    }
    auto no_proc = [](const char* path) {
      return std::strncmp(path, "/proc/", 6) == 0 ? ENOENT : 0;
    };
    SystemFaults f;
    if (c.missing_at_start) f.faccessat = no_proc;
    f.linkat = [&](const char* old_path, const char*) { return no_proc(old_path); };
    ScopedSystemFaults faults(std::move(f));
    OutputRequest request;
    request.path = dir.File("out");
    request.permissions = 0640;
    FileError error;
    std::unique_ptr<OutputFile> out = RealFileSystem().CreateOutput(request, error);
    ASSERT_TRUE(out);
    const Bytes data = testing::PatternBytes((1 << 20) + 5, 1);  // past one copy buffer
    ASSERT_TRUE(out->Write(data.data(), data.size()));
    ASSERT_TRUE(out->Commit(c.replace)) << std::strerror(out->Error().system_error);
    out.reset();
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out")), data);
    EXPECT_EQ(PermissionsOf(dir.File("out")), 0640u);
    EXPECT_EQ(dir.Entries(), Names{"out"});
  }
}

// --- Inputs -------------------------------------------------------------------

// An input changed while it is read gives a file that never existed: cut
// short, grown, or rewritten at the same length, it fails with kChanged by
// the time its end is reached, so nothing made from it is published.
TEST(FileIoInputTest, AnInputChangedWhileReadFails) {
  struct Case {
    const char* why;
    std::function<void(const std::string&)> change;  // after the first read
    bool changed;
  };
  const Case cases[] = {
      {"left alone", [](const std::string&) {}, false},
      {"cut short", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 3000), 0); },
       true},
      {"cut to nothing", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); },
       true},
      {"grown", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 200000), 0); },
       true},
      {"rewritten at the same length",
       [](const std::string& path) {
         testing::WriteFileBytes(path, testing::PatternBytes(100000, 9));
         const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::TempDir dir;
    const std::string path = dir.File("in");
    testing::WriteFileBytes(path, testing::PatternBytes(100000, 1));
    std::unique_ptr<InputFile> in = RealFileSystem().OpenInput(path);
    ASSERT_TRUE(in);
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(in->Read(buffer.data(), buffer.size()), 4096);
    c.change(path);
    long n;
    uint64_t total = 4096;
    while ((n = in->Read(buffer.data(), buffer.size())) > 0) total += static_cast<uint64_t>(n);
    if (c.changed) {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(in->Error().kind, FileError::Kind::kChanged);
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(total, 100000u);
    }
  }
}

// A regular file is read at any place, through short reads and
// interruptions, from where Read stopped; one cut short or grown meanwhile
// fails with kChanged, at the read that runs out or at the end.
TEST(FileIoInputTest, PositionedReadsAndTheChangedFileCheck) {
  struct Case {
    const char* why;
    std::function<void(const std::string&)> change;  // after Remaining
    bool read_fails;
    bool end_fails;
  };
  const Case cases[] = {
      {"left alone", [](const std::string&) {}, false, false},
      {"cut short", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 50000), 0); },
       true, true},
      {"grown", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 200000), 0); },
       false, true},
  };
  const Bytes content = testing::PatternBytes(100000, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::TempDir dir;
    const std::string path = dir.File("in");
    testing::WriteFileBytes(path, content);
    int calls = 0;
    SystemFaults f;
    f.pread = [&](int, size_t& size, uint64_t) {
      if (++calls % 2 == 0) return EINTR;
      size = std::min<size_t>(size, 777);
      return 0;
    };
    ScopedSystemFaults faults(std::move(f));
    std::unique_ptr<InputFile> in = RealFileSystem().OpenInput(path);
    ASSERT_TRUE(in);
    Bytes head(9);
    ASSERT_EQ(in->Read(head.data(), head.size()), 9);
    ASSERT_EQ(in->Remaining(), std::optional<uint64_t>(content.size() - 9));
    c.change(path);
    // The second half first, as another thread may.
    Bytes got(content.size() - 9);
    const size_t half = got.size() / 2;
    const bool read =
        in->ReadAt(got.data() + half, got.size() - half, half) && in->ReadAt(got.data(), half, 0);
    EXPECT_EQ(read, !c.read_fails);
    if (read) {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + 9));
    }
    EXPECT_EQ(in->ReadAtEnded(), !c.end_fails);
    if (c.read_fails || c.end_fails) {
      EXPECT_EQ(in->Error().kind, FileError::Kind::kChanged);
    }
  }

  // Streams are read in order only.
  testing::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { testing::WriteFileBytes(fifo, content); });
  std::unique_ptr<InputFile> pipe = RealFileSystem().OpenInput(fifo);
  ASSERT_TRUE(pipe);
  EXPECT_EQ(pipe->Remaining(), std::nullopt);
  Bytes all(content.size());
  size_t got = 0;
  for (long n; (n = pipe->Read(all.data() + got, all.size() - got)) > 0;)
    got += static_cast<size_t>(n);
  writer.join();
  EXPECT_EQ(all, content);
  EXPECT_EQ(RealFileSystem().OpenInput("/proc/version")->Remaining(), std::nullopt);
}

// The kernel's pseudo-files report a size of 0 and have content, as gzip and
// tar find: they are read to their end. A file that really was empty and grows
// while it is read still fails.
TEST(FileIoInputTest, AFileThatSaysItIsEmptyIsReadToItsEnd) {
  const std::string pseudo = "/proc/version";
  struct stat st;
  ASSERT_EQ(stat(pseudo.c_str(), &st), 0);
  ASSERT_TRUE(S_ISREG(st.st_mode) && st.st_size == 0);
  std::string expected;
  {
    std::ifstream in(pseudo);
    expected.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(expected.empty());
  std::unique_ptr<InputFile> in = RealFileSystem().OpenInput(pseudo);
  ASSERT_TRUE(in);
  std::string content;
  std::vector<uint8_t> buffer(7);  // smaller than the content: many reads
  long n;
  while ((n = in->Read(buffer.data(), buffer.size())) > 0) {
    content.append(buffer.begin(), buffer.begin() + n);
  }
  EXPECT_EQ(n, 0) << static_cast<int>(in->Error().kind);
  EXPECT_EQ(content, expected);

  testing::TempDir dir;
  const std::string path = dir.File("empty");
  testing::WriteFileBytes(path, {});
  std::unique_ptr<InputFile> growing = RealFileSystem().OpenInput(path);
  ASSERT_TRUE(growing);
  testing::WriteFileBytes(path, testing::PatternBytes(5000, 3));
  while ((n = growing->Read(buffer.data(), buffer.size())) > 0) {
  }
  EXPECT_EQ(n, -1);
  EXPECT_EQ(growing->Error().kind, FileError::Kind::kChanged);
}

// --- Signals ------------------------------------------------------------------

// Runs `body` in a child process that cleans up on signals as the front ends
// do; returns its wait status.
int RunInChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    process_signals::Install();
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Every signal that ends the process by default leaves no temporary behind:
// neither a named temporary being written nor the side name a replacing
// output has between its link and its rename. qemu-user keeps the last
// real-time signals for its own use, so SIGRTMAX is not delivered there.
// ctest label: host_kernel
TEST(FileIoSignalTest, ATerminatingSignalLeavesNothing) {
  const int signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1,  SIGUSR2, SIGALRM,
                         SIGPROF, SIGVTALRM, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
  enum class Window { kWhileWriting, kBetweenLinkAndRename };
  for (const Window window : {Window::kWhileWriting, Window::kBetweenLinkAndRename}) {
    for (const int signal : signals) {
      SCOPED_TRACE(std::string(strsignal(signal)) +
                   (window == Window::kWhileWriting ? " while writing" : " before the rename"));
      testing::TempDir dir;
      testing::WriteFileBytes(dir.File("old"), {7});
      const int status = RunInChild([&] {
        SystemFaults f;
        if (window == Window::kWhileWriting) {
          f.openat = [](const char*, int flags) {
            return (flags & O_TMPFILE) == O_TMPFILE ? EOPNOTSUPP : 0;
          };
          f.write = [&](int fd, size_t) {
            if (testing::IsOutputFile(fd)) raise(signal);
            return 0;
          };
        } else {
          f.rename = [&](const char*, const char*) {
            raise(signal);
            return 0;
          };
        }
        ScopedSystemFaults faults(std::move(f));
        OutputRequest request;
        request.path = dir.File("old");
        FileError error;
        std::unique_ptr<OutputFile> out = RealFileSystem().CreateOutput(request, error);
        out->Write(Bytes{1, 2, 3}.data(), 3);
        out->Commit(true);
      });
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(dir.Entries(), Names{"old"});
      EXPECT_EQ(testing::ReadFileBytes(dir.File("old")), Bytes{7});
    }
  }
}

// A batch writes many files at once: every one of them is removed, however
// many more than the signal handlers first made room for.
TEST(FileIoSignalTest, EveryOutputInFlightIsRemoved) {
  const size_t outputs = 3 * process_signals::kSlotsPerBlock + 1;
  testing::TempDir dir;
  const int status = RunInChild([&] {
    SystemFaults f;
    f.openat = [](const char*, int flags) {
      return (flags & O_TMPFILE) == O_TMPFILE ? EOPNOTSUPP : 0;
    };
    ScopedSystemFaults faults(std::move(f));
    std::vector<std::unique_ptr<OutputFile>> open;
    for (size_t i = 0; i < outputs; ++i) {
      OutputRequest request;
      request.path = dir.File("out" + std::to_string(i));
      FileError error;
      open.push_back(RealFileSystem().CreateOutput(request, error));
      if (!open.back() || !open.back()->Write(Bytes{1, 2, 3}.data(), 3)) _exit(2);
    }
    // Each output's temporary is there to be removed.
    if (dir.Entries().size() != outputs) _exit(3);
    if (process_signals::PendingNameCapacity() < outputs) _exit(4);
    raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(dir.Entries(), Names{});
}

TEST(FileIoSignalTest, AnIgnoredSignalStaysIgnored) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);  // as nohup leaves it
    process_signals::Install();
    raise(SIGHUP);
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

// A write past the file-size limit fails like a full disk instead of killing
// the process with SIGXFSZ.
TEST(FileIoSignalTest, TheFileSizeLimitIsAWriteFailure) {
  testing::TempDir dir;
  const int status = RunInChild([&] {
    const rlimit small = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    OutputRequest request;
    request.path = dir.File("big");
    FileError error;
    std::unique_ptr<OutputFile> out = RealFileSystem().CreateOutput(request, error);
    const Bytes data(10000, 1);
    const bool written = out->Write(data.data(), data.size());
    _exit(!written && out->Error().system_error == EFBIG ? 42 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
  EXPECT_EQ(dir.Entries(), Names{});
}

}  // namespace
}  // namespace varnoka

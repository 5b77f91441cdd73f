// SPDX-License-Identifier: Apache-2.0
#include "cipher/file_drivers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cipher/container_format.h"
#include "key/key_derivation.h"
#include "support/faulty_file_system.h"
#include "support/recording_services.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using testing::RecordingServices;
using testing::TempDir;
using Events = std::vector<std::string>;

std::shared_ptr<const DerivedKey> NoisyKey(uint32_t seed) {
  std::shared_ptr<const DerivedKey> key = DeriveKey(testing::MakeNoisyPicture(64, 48, seed));
  EXPECT_EQ(key->Verdict(), KeyVerdict::kAccepted);
  return key;
}

class FileDriversTest : public ::testing::Test {
 protected:
  // Encrypts `plain` (written to dir/name) into dir/name.ncr.
  DriverOutcome Encrypt(const std::vector<uint8_t>& plain, const std::string& name,
                        RecordingServices& services) {
    testing::WriteFileBytes(dir.File(name), plain);
    if (services.destinations.empty()) services.destinations.push_back(dir.File(name + ".ncr"));
    return EncryptFile(*key, services, dir.File(name), ExtensionOfName(name));
  }

  std::shared_ptr<const DerivedKey> key = NoisyKey(1);
  TempDir dir;
};

TEST_F(FileDriversTest, RoundTripsEveryLength) {
  for (size_t length : {0u, 1u, 4u, 5u, 255u, 256u, 257u, 512u, 3u * 1024 * 1024 + 7}) {
    SCOPED_TRACE(length);
    const auto plain = testing::PatternBytes(length, static_cast<uint32_t>(length));
    RecordingServices enc;
    ASSERT_EQ(Encrypt(plain, "data.bin", enc), DriverOutcome::kSucceeded);
    EXPECT_EQ(testing::ReadFileBytes(dir.File("data.bin.ncr")).size(), 9 + length);

    RecordingServices dec;
    dec.destinations.push_back(dir.File("back"));
    ASSERT_EQ(DecryptFile(*key, dec, dir.File("data.bin.ncr")), DriverOutcome::kSucceeded);
    EXPECT_EQ(testing::ReadFileBytes(dir.File("back.bin")), plain);
    std::filesystem::remove(dir.File("data.bin.ncr"));
    std::filesystem::remove(dir.File("back.bin"));
  }
}

// The front ends word a run from these events, in this order.
TEST_F(FileDriversTest, SuccessReportsItsStepsInOrder) {
  RecordingServices enc;
  ASSERT_EQ(Encrypt({1, 2, 3}, "report.pdf", enc), DriverOutcome::kSucceeded);
  const std::string container = dir.File("report.pdf.ncr");
  EXPECT_EQ(enc.events, (Events{"phase: destination", "ask: container", "phase: transforming",
                                "end: succeeded " + container}));
  EXPECT_EQ(enc.reports.at(0).source, dir.File("report.pdf"));

  RecordingServices dec;
  dec.destinations.push_back(dir.File("out"));
  ASSERT_EQ(DecryptFile(*key, dec, container), DriverOutcome::kSucceeded);
  const std::string restored = dir.File("out.pdf");
  EXPECT_EQ(dec.events, (Events{"phase: destination", "ask: restored", "phase: transforming",
                                "end: succeeded " + restored}));
  EXPECT_EQ(dec.reports.at(0).source, container);
  EXPECT_TRUE(enc.file_errors.empty());
  EXPECT_TRUE(dec.file_errors.empty());
}

// The restored name is the chosen path, ".", and the stored extension; the
// driver never looks at what the user typed.
TEST_F(FileDriversTest, RestoredNames) {
  struct Case {
    const char* plain_name;
    const char* chosen;
    const char* restored;
  };
  const Case cases[] = {
      {"report.pdf", "out", "out.pdf"},
      {"report.pdf", "out.txt", "out.txt.pdf"},
      {"notes.docx", "n", "n.doc"},
      {"archive.gz", "a", "a.gz"},
      {"README", "r", "r"},
      {".bashrc", "b", "b"},
      {"photo.J\xC3\xA9G", "p", "p.J\xC3\xA9"},
  };
  for (const Case& c : cases) {
    RecordingServices enc;
    enc.destinations.push_back(dir.File("c.ncr"));
    enc.may_replace = true;
    ASSERT_EQ(Encrypt({9, 8, 7}, c.plain_name, enc), DriverOutcome::kSucceeded);
    RecordingServices dec;
    dec.destinations.push_back(dir.File(c.chosen));
    ASSERT_EQ(DecryptFile(*key, dec, dir.File("c.ncr")), DriverOutcome::kSucceeded) << c.plain_name;
    EXPECT_EQ(testing::ReadFileBytes(dir.File(c.restored)), (std::vector<uint8_t>{9, 8, 7}))
        << c.restored;
  }
}

TEST_F(FileDriversTest, TwoEncryptionsAreIdentical) {
  const auto plain = testing::PatternBytes(1000, 5);
  RecordingServices first, second;
  second.destinations.push_back(dir.File("again.ncr"));
  ASSERT_EQ(Encrypt(plain, "x.dat", first), DriverOutcome::kSucceeded);
  ASSERT_EQ(Encrypt(plain, "x.dat", second), DriverOutcome::kSucceeded);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("x.dat.ncr")),
            testing::ReadFileBytes(dir.File("again.ncr")));
}

// What containers of one picture give away without the picture, as the README
// says: nothing random goes in, so the picture encrypts alike whatever two
// files have alike, block by block.
TEST_F(FileDriversTest, ContainersOfOnePictureShowWhatTheirFilesShare) {
  const auto plain = testing::PatternBytes(700, 5);
  auto changed_late = plain;
  changed_late[600] ^= 0x01;  // in the third block
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"a.txt", plain},
      {"b.txt", changed_late},
      {"c.txt", testing::PatternBytes(700, 9)},
      {"d.pdf", plain}};
  std::vector<std::vector<uint8_t>> sealed;
  for (const auto& [name, bytes] : files) {
    RecordingServices enc;
    ASSERT_EQ(Encrypt(bytes, name, enc), DriverOutcome::kSucceeded) << name;
    sealed.push_back(testing::ReadFileBytes(dir.File(name + ".ncr")));
    EXPECT_EQ(sealed.back().size(), bytes.size() + 9) << name;
  }
  const auto part = [](const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + static_cast<ptrdiff_t>(from),
                                v.begin() + static_cast<ptrdiff_t>(to));
  };
  const std::vector<uint8_t>& a = sealed[0];
  const std::vector<uint8_t>& b = sealed[1];
  const std::vector<uint8_t>& c = sealed[2];
  const std::vector<uint8_t>& d = sealed[3];
  for (const auto* other : {&b, &c, &d}) EXPECT_EQ(part(a, 0, 5), part(*other, 0, 5));
  EXPECT_EQ(part(a, 5, 9), part(c, 5, 9));  // the same extension
  EXPECT_NE(part(a, 5, 9), part(d, 5, 9));
  EXPECT_EQ(part(a, 9, 9 + 512), part(b, 9, 9 + 512));  // the blocks before the change
  EXPECT_NE(part(a, 9 + 512, a.size()), part(b, 9 + 512, b.size()));
  EXPECT_NE(part(a, 9, 9 + 256), part(c, 9, 9 + 256));
}

TEST_F(FileDriversTest, WrongKeyStopsAtTheMarkerAndCreatesNothing) {
  RecordingServices enc;
  ASSERT_EQ(Encrypt(testing::PatternBytes(600, 1), "s.txt", enc), DriverOutcome::kSucceeded);
  const std::shared_ptr<const DerivedKey> other = NoisyKey(2);
  RecordingServices dec;
  dec.destinations.push_back(dir.File("out"));
  EXPECT_EQ(DecryptFile(*other, dec, dir.File("s.txt.ncr")), DriverOutcome::kWrongKey);
  EXPECT_EQ(dec.events, (Events{"end: wrong key " + dir.File("s.txt.ncr")}));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.txt", "s.txt.ncr"}));
  EXPECT_EQ(CheckContainerKey(*other, dir.File("s.txt.ncr")), KeyCheck::kWrongKey);
  EXPECT_EQ(CheckContainerKey(*key, dir.File("s.txt.ncr")), KeyCheck::kOpens);
}

// Damage after the key check goes unnoticed, as the format has no checksum: a
// changed byte changes one byte of the same block.
TEST_F(FileDriversTest, AChangedDataByteChangesOneRestoredByte) {
  const auto plain = testing::PatternBytes(700, 3);
  RecordingServices enc;
  ASSERT_EQ(Encrypt(plain, "p.bin", enc), DriverOutcome::kSucceeded);
  auto sealed = testing::ReadFileBytes(dir.File("p.bin.ncr"));
  sealed[9 + 300] ^= 0x10;
  testing::WriteFileBytes(dir.File("p.bin.ncr"), sealed);
  RecordingServices dec;
  dec.destinations.push_back(dir.File("q"));
  ASSERT_EQ(DecryptFile(*key, dec, dir.File("p.bin.ncr")), DriverOutcome::kSucceeded);
  const auto back = testing::ReadFileBytes(dir.File("q.bin"));
  ASSERT_EQ(back.size(), plain.size());
  int differing = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (back[i] != plain[i]) {
      ++differing;
      EXPECT_TRUE(i >= 256 && i < 512) << i;
    }
  }
  EXPECT_EQ(differing, 1);
}

TEST_F(FileDriversTest, FailuresReportTheirFileAndLeaveTheDiskAsItWas) {
  RecordingServices setup;
  ASSERT_EQ(Encrypt({1, 2, 3, 4}, "plain.txt", setup), DriverOutcome::kSucceeded);
  const std::string missing_dir = dir.File("no/such/folder/x");
  struct Case {
    const char* name;
    bool decrypt;
    std::string source;
    std::optional<std::string> destination;
    DriverOutcome outcome;
    Events events;
    std::vector<std::string> file_errors;
  };
  const Case cases[] = {
      {"plain file cannot be opened",
       false,
       dir.File("absent.txt"),
       dir.File("o.ncr"),
       DriverOutcome::kSourceUnopenable,
       {"end: source unopenable " + dir.File("absent.txt")},
       {dir.File("absent.txt") + ": No such file or directory"}},
      {"container path cannot be opened",
       false,
       dir.File("plain.txt"),
       missing_dir,
       DriverOutcome::kTargetUnopenable,
       {"phase: destination", "ask: container", "end: target unopenable " + missing_dir},
       {missing_dir + ": No such file or directory"}},
      {"encrypt destination cancelled",
       false,
       dir.File("plain.txt"),
       std::nullopt,
       DriverOutcome::kCancelled,
       {"phase: destination", "ask: container", "end: cancelled " + dir.File("plain.txt")},
       {}},
      {"container cannot be opened",
       true,
       dir.File("absent.ncr"),
       dir.File("o"),
       DriverOutcome::kSourceUnopenable,
       {"end: source unopenable " + dir.File("absent.ncr")},
       {dir.File("absent.ncr") + ": No such file or directory"}},
      {"output name cannot be opened",
       true,
       dir.File("plain.txt.ncr"),
       missing_dir,
       DriverOutcome::kTargetUnopenable,
       {"phase: destination", "ask: restored", "end: target unopenable " + missing_dir + ".txt"},
       {missing_dir + ".txt: No such file or directory"}},
      {"decrypt destination cancelled",
       true,
       dir.File("plain.txt.ncr"),
       std::nullopt,
       DriverOutcome::kCancelled,
       {"phase: destination", "ask: restored", "end: cancelled " + dir.File("plain.txt.ncr")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServices services;
    services.destinations.push_back(c.destination);
    const DriverOutcome outcome = c.decrypt ? DecryptFile(*key, services, c.source)
                                            : EncryptFile(*key, services, c.source, "txt");
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(services.events, c.events);
    EXPECT_EQ(services.file_errors, c.file_errors);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain.txt", "plain.txt.ncr"}));
  }
}

TEST_F(FileDriversTest, PoorKeyStopsBeforeOpeningAnything) {
  // A key that was never accepted: its tables are poor.
  key = DeriveKey(testing::MakePicture(64, 48, [](uint32_t, uint32_t) { return RGBQUAD{}; }));
  RecordingServices enc;
  EXPECT_EQ(Encrypt({1}, "a.txt", enc), DriverOutcome::kPoorKey);
  RecordingServices dec;
  EXPECT_EQ(DecryptFile(*key, dec, dir.File("a.txt")), DriverOutcome::kPoorKey);
  EXPECT_EQ(enc.events, Events{"end: poor key " + dir.File("a.txt")});
  EXPECT_EQ(dec.events, Events{"end: poor key " + dir.File("a.txt")});
  EXPECT_EQ(CheckContainerKey(*key, dir.File("a.txt")), KeyCheck::kPoorKey);
}

// A container cut inside its header: the key check and decryption judge it
// alike. Nothing at all is "empty", a part of the marker fails as a wrong
// key would, and a cut inside the extension block is damage.
TEST_F(FileDriversTest, ContainerCutInsideItsHeader) {
  RecordingServices enc;
  ASSERT_EQ(Encrypt({5, 5, 5}, "t.txt", enc), DriverOutcome::kSucceeded);
  struct Case {
    size_t cut;
    DriverOutcome decrypted;
    bool empty;
    KeyCheck checked;
  };
  const Case cases[] = {
      {0, DriverOutcome::kWrongKey, true, KeyCheck::kEmpty},
      {1, DriverOutcome::kWrongKey, false, KeyCheck::kWrongKey},
      {4, DriverOutcome::kWrongKey, false, KeyCheck::kWrongKey},
      {5, DriverOutcome::kDamaged, false, KeyCheck::kDamaged},
      {6, DriverOutcome::kDamaged, false, KeyCheck::kDamaged},
      {8, DriverOutcome::kDamaged, false, KeyCheck::kDamaged},
      {9, DriverOutcome::kSucceeded, false, KeyCheck::kOpens},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    auto sealed = testing::ReadFileBytes(dir.File("t.txt.ncr"));
    sealed.resize(c.cut);
    testing::WriteFileBytes(dir.File("cut.ncr"), sealed);
    RecordingServices dec;
    dec.destinations.push_back(dir.File("out"));
    EXPECT_EQ(DecryptFile(*key, dec, dir.File("cut.ncr")), c.decrypted);
    ASSERT_EQ(dec.reports.size(), 1u);
    EXPECT_EQ(dec.reports[0].empty, c.empty);
    EXPECT_EQ(CheckContainerKey(*key, dir.File("cut.ncr")), c.checked);
    std::filesystem::remove(dir.File("out.txt"));
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"cut.ncr", "t.txt", "t.txt.ncr"}));
}

// Disk full, I/O errors and failed renames are failures, never successes, and
// they, like a cancel, leave neither a partial file nor a damaged earlier one,
// also when threads are at work on the blocks.
TEST_F(FileDriversTest, ReadAndWriteErrorsFailAndLeaveNothingBehind) {
  const auto plain = testing::PatternBytes(3 * 1024 * 1024, 8);
  testing::WriteFileBytes(dir.File("big.bin"), plain);
  RecordingServices setup;
  setup.destinations.push_back(dir.File("big.ncr"));
  ASSERT_EQ(EncryptFile(*key, setup, dir.File("big.bin"), "bin"), DriverOutcome::kSucceeded);
  testing::WriteFileBytes(dir.File("old.ncr"), {42});
  testing::WriteFileBytes(dir.File("old.bin"), {43});

  struct Case {
    const char* name;
    bool decrypt;
    uint64_t writes, reads;
    bool fail_commit;
    DriverOutcome outcome;
    bool loop_began;  // the front ends word what happens after the loop began differently
    std::string file_error;
    int cancel_after_progress_calls = -1;
  };
  const uint64_t kNever = std::numeric_limits<uint64_t>::max();
  const std::string big_bin = dir.File("big.bin"), big_ncr = dir.File("big.ncr");
  const std::string old_ncr = dir.File("old.ncr"), old_bin = dir.File("old.bin");
  const Case cases[] = {
      {"encrypt cancelled half-way", false, kNever, kNever, false, DriverOutcome::kCancelled, true,
       "", 12},
      {"decrypt cancelled at the first batch", true, kNever, kNever, false,
       DriverOutcome::kCancelled, true, "", 1},
      {"encrypt write fails", false, 1500000, kNever, false, DriverOutcome::kWriteFailed, true,
       old_ncr + ": No space left on device"},
      {"encrypt read fails", false, kNever, 2000000, false, DriverOutcome::kReadFailed, true,
       big_bin + ": Input/output error"},
      {"encrypt rename fails", false, kNever, kNever, true, DriverOutcome::kWriteFailed, true,
       old_ncr + ": Input/output error"},
      {"decrypt write fails", true, 100, kNever, false, DriverOutcome::kWriteFailed, true,
       old_bin + ": No space left on device"},
      {"decrypt read fails", true, kNever, 1200000, false, DriverOutcome::kReadFailed, true,
       big_ncr + ": Input/output error"},
      {"decrypt read fails in the marker", true, kNever, 2, false, DriverOutcome::kReadFailed,
       false, big_ncr + ": Input/output error"},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << threads << " threads");
      testing::FaultyFileSystem files;
      files.fail_writes_after = c.writes;
      files.fail_reads_after = c.reads;
      files.fail_commit = c.fail_commit;
      RecordingServices services;
      services.may_replace = true;
      services.cancel_after_progress_calls = c.cancel_after_progress_calls;
      services.destinations.push_back(dir.File("old"));
      if (!c.decrypt) services.destinations.front() = dir.File("old.ncr");
      const DriverOptions options{.threads = threads};
      const DriverOutcome outcome =
          c.decrypt ? DecryptFile(*key, services, dir.File("big.ncr"), files, options)
                    : EncryptFile(*key, services, dir.File("big.bin"), "bin", files, options);
      EXPECT_EQ(outcome, c.outcome);
      EXPECT_EQ(std::count(services.events.begin(), services.events.end(), "phase: transforming"),
                c.loop_began ? 1 : 0);
      EXPECT_EQ(services.file_errors, c.file_error.empty()
                                          ? std::vector<std::string>{}
                                          : std::vector<std::string>{c.file_error});
      ASSERT_EQ(services.reports.size(), 1u);
      EXPECT_EQ(services.reports[0].outcome, c.outcome);
      EXPECT_EQ(testing::ReadFileBytes(dir.File("old.ncr")), std::vector<uint8_t>{42});
      EXPECT_EQ(testing::ReadFileBytes(dir.File("old.bin")), std::vector<uint8_t>{43});
      EXPECT_EQ(dir.Entries(),
                (std::vector<std::string>{"big.bin", "big.ncr", "old.bin", "old.ncr"}));
    }
  }
}

TEST_F(FileDriversTest, AnExistingOutputIsReplacedOnlyWhenAllowed) {
  testing::WriteFileBytes(dir.File("keep.ncr"), {1, 2});
  RecordingServices declined;
  declined.destinations.push_back(dir.File("keep.ncr"));
  EXPECT_EQ(Encrypt({7, 7}, "f.txt", declined), DriverOutcome::kReplaceDeclined);
  EXPECT_EQ(declined.events.back(), "end: replace declined " + dir.File("keep.ncr"));
  EXPECT_EQ(testing::ReadFileBytes(dir.File("keep.ncr")), (std::vector<uint8_t>{1, 2}));

  RecordingServices allowed;
  allowed.may_replace = true;
  allowed.destinations.push_back(dir.File("keep.ncr"));
  EXPECT_EQ(Encrypt({7, 7}, "f.txt", allowed), DriverOutcome::kSucceeded);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("keep.ncr")).size(), 11u);

  // The restored name, which no dialog has seen, is asked about too.
  testing::WriteFileBytes(dir.File("o.txt"), {3});
  RecordingServices dec;
  dec.destinations.push_back(dir.File("o"));
  EXPECT_EQ(DecryptFile(*key, dec, dir.File("keep.ncr")), DriverOutcome::kReplaceDeclined);
  EXPECT_EQ(dec.events[2], "replace? " + dir.File("o.txt"));
  EXPECT_EQ(testing::ReadFileBytes(dir.File("o.txt")), (std::vector<uint8_t>{3}));
}

// Choosing the source itself as the destination cannot destroy it: the
// container replaces it only once it is complete.
TEST_F(FileDriversTest, TheSourceAsItsOwnDestination) {
  const auto plain = testing::PatternBytes(2 * 1024 * 1024 + 3, 4);
  RecordingServices enc;
  enc.may_replace = true;
  enc.destinations.push_back(dir.File("self.dat"));
  ASSERT_EQ(Encrypt(plain, "self.dat", enc), DriverOutcome::kSucceeded);
  RecordingServices dec;
  dec.destinations.push_back(dir.File("restored"));
  ASSERT_EQ(DecryptFile(*key, dec, dir.File("self.dat")), DriverOutcome::kSucceeded);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("restored.dat")), plain);
}

// A destination that is not a regular file (a device, a FIFO, a folder, a
// link) or that is the key image is refused before anything is asked or
// written, whatever the user would allow.
TEST_F(FileDriversTest, OnlyARegularFileIsEverReplaced) {
  RecordingServices setup;
  ASSERT_EQ(Encrypt({1, 2, 3}, "k.bmp", setup), DriverOutcome::kSucceeded);  // k.bmp.ncr
  testing::WriteFileBytes(dir.File("key.bmp"), {4, 5});
  ASSERT_EQ(link(dir.File("key.bmp").c_str(), dir.File("alias.bmp").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo.bmp").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.bmp"));
  std::filesystem::create_symlink(dir.File("k.bmp"), dir.File("link.bmp"));
  const auto entries = dir.Entries();
  struct Case {
    const char* base;  // the destination is base + ".bmp"
    const char* reason;
  };
  const Case cases[] = {
      {"fifo", "not a regular file"}, {"folder", "not a regular file"},
      {"link", "not a regular file"}, {"key", "is protected"},
      {"alias", "is protected"},
  };
  for (const Case& c : cases) {
    for (const bool decrypt : {false, true}) {
      SCOPED_TRACE(std::string(c.base) + (decrypt ? " decrypt" : " encrypt"));
      const std::string target = dir.File(std::string(c.base) + ".bmp");
      RecordingServices services;
      services.may_replace = true;
      services.protected_file = IdentityOfPath(dir.File("key.bmp"));
      services.destinations.push_back(decrypt ? dir.File(c.base) : target);
      const DriverOutcome outcome = decrypt ? DecryptFile(*key, services, dir.File("k.bmp.ncr"))
                                            : EncryptFile(*key, services, dir.File("k.bmp"), "bmp");
      EXPECT_EQ(outcome, DriverOutcome::kTargetUnopenable);
      EXPECT_EQ(services.file_errors, std::vector<std::string>{target + ": " + c.reason});
      EXPECT_EQ(services.events.back(), "end: target unopenable " + target);
      EXPECT_EQ(dir.Entries(), entries);
    }
  }
  EXPECT_EQ(testing::ReadFileBytes(dir.File("key.bmp")), (std::vector<uint8_t>{4, 5}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.bmp")));
}

// Another program (or another run) may create the output's name while a run
// is busy; the question comes at the end then, and a "no" keeps its file.
TEST_F(FileDriversTest, ANameTakenDuringTheRunIsAskedAboutAtTheEnd) {
  const auto plain = testing::PatternBytes(3 * 1024 * 1024, 2);
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    std::filesystem::remove(dir.File("taken.ncr"));
    RecordingServices enc;
    enc.may_replace = allowed;
    enc.destinations.push_back(dir.File("taken.ncr"));
    enc.on_progress = [&] {
      if (!std::filesystem::exists(dir.File("taken.ncr"))) {
        testing::WriteFileBytes(dir.File("taken.ncr"), {6});
      }
    };
    EXPECT_EQ(Encrypt(plain, "p.bin", enc),
              allowed ? DriverOutcome::kSucceeded : DriverOutcome::kReplaceDeclined);
    EXPECT_EQ(std::count(enc.events.begin(), enc.events.end(), "replace? " + dir.File("taken.ncr")),
              1);
    EXPECT_EQ(enc.events.back(),
              (allowed ? "end: succeeded " : "end: replace declined ") + dir.File("taken.ncr"));
    EXPECT_EQ(testing::ReadFileBytes(dir.File("taken.ncr")).size(),
              allowed ? plain.size() + 9 : 1u);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"p.bin", "taken.ncr"}));
  }
}

// Outputs take their input's permission bits, so a private file stays
// private through encryption and back, even over a file that was not.
TEST_F(FileDriversTest, OutputsTakeTheInputsPermissions) {
  auto permissions = [&](const std::string& name) {
    return std::filesystem::status(dir.File(name)).permissions();
  };
  using std::filesystem::perms;
  RecordingServices enc;
  testing::WriteFileBytes(dir.File("secret.txt"), {1, 2, 3});
  std::filesystem::permissions(dir.File("secret.txt"), perms::owner_read | perms::owner_write);
  enc.destinations.push_back(dir.File("secret.ncr"));
  ASSERT_EQ(EncryptFile(*key, enc, dir.File("secret.txt"), "txt"), DriverOutcome::kSucceeded);
  EXPECT_EQ(permissions("secret.ncr"), perms::owner_read | perms::owner_write);

  RecordingServices dec;
  dec.destinations.push_back(dir.File("back"));
  ASSERT_EQ(DecryptFile(*key, dec, dir.File("secret.ncr")), DriverOutcome::kSucceeded);
  EXPECT_EQ(permissions("back.txt"), perms::owner_read | perms::owner_write);

  const perms shared =
      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  std::filesystem::permissions(dir.File("back.txt"), shared);
  RecordingServices again;
  again.may_replace = true;
  again.destinations.push_back(dir.File("back"));
  ASSERT_EQ(DecryptFile(*key, again, dir.File("secret.ncr")), DriverOutcome::kSucceeded);
  EXPECT_EQ(permissions("back.txt"), perms::owner_read | perms::owner_write);
}

// A source cut short or grown while it is read ends the run as a read
// failure and publishes nothing, encrypting or decrypting.
TEST_F(FileDriversTest, ASourceChangedWhileReadPublishesNothing) {
  const std::vector<uint8_t> plain = testing::PatternBytes(6 * 1024 * 1024, 5);
  RecordingServices first;
  ASSERT_EQ(Encrypt(plain, "big.bin", first), DriverOutcome::kSucceeded);
  for (const uint64_t new_size : {uint64_t{1} << 20, uint64_t{12} << 20}) {
    for (const bool decrypting : {false, true}) {
      SCOPED_TRACE(std::to_string(new_size) + (decrypting ? " decrypting" : " encrypting"));
      const std::string source = dir.File(decrypting ? "copy.ncr" : "copy.bin");
      std::filesystem::copy_file(dir.File(decrypting ? "big.bin.ncr" : "big.bin"), source,
                                 std::filesystem::copy_options::overwrite_existing);
      RecordingServices services;
      services.destinations.push_back(dir.File("out"));
      bool changed = false;
      services.on_progress = [&] {
        if (!changed) {
          ASSERT_EQ(truncate(source.c_str(), static_cast<off_t>(new_size)), 0);
        }
        changed = true;
      };
      const DriverOutcome outcome = decrypting ? DecryptFile(*key, services, source)
                                               : EncryptFile(*key, services, source, "bin");
      EXPECT_EQ(outcome, DriverOutcome::kReadFailed);
      ASSERT_EQ(services.reports.size(), 1u);
      EXPECT_EQ(services.reports[0].error.kind, FileError::Kind::kChanged);
      EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
      EXPECT_FALSE(std::filesystem::exists(dir.File("out.bin")));
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big.bin", "big.bin.ncr",
                                                         decrypting ? "copy.ncr" : "copy.bin"}));
      std::filesystem::remove(source);
    }
  }
}

TEST_F(FileDriversTest, ACancelledRunLeavesNothing) {
  RecordingServices enc;
  enc.cancel_after_progress_calls = 1;
  EXPECT_EQ(Encrypt(testing::PatternBytes(3 * 1024 * 1024, 1), "big.bin", enc),
            DriverOutcome::kCancelled);
  EXPECT_EQ(enc.events.back(), "end: cancelled " + dir.File("big.bin"));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"big.bin"});
}

}  // namespace
}  // namespace varnoka

// SPDX-License-Identifier: Apache-2.0
// Runs the real varnoka-cli binary, as a script would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "support/test_support.h"
#include "varnoka_version.h"

namespace varnoka {
namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  const auto bytes = testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteBmp24(dir.File("key.bmp"), testing::MakeNoisyPicture(64, 48, 1));
    testing::WriteBmp24(dir.File("other.bmp"), testing::MakeNoisyPicture(64, 48, 2));
    testing::WriteFileBytes(dir.File("report.pdf"), testing::PatternBytes(5000, 3));
  }

  // Runs the command line in the temporary folder, from a shell.
  // Standard input and output may be redirected to files in the folder.
  CliRun Cli(const std::string& args, const std::string& in = "/dev/null",
             const std::string& to = ".out") {
    const std::string out = dir.File(to), err = dir.File(".err");
    const std::string command = "cd '" + dir.path().string() +
                                "' && " VARNOKA_CLI_EMULATOR " '" VARNOKA_CLI_PATH "' " + args +
                                " <'" + in + "' >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    CliRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, to == ".out" ? Slurp(out) : "", Slurp(err)};
    if (to == ".out") std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
  }

  // Runs a shell line in the temporary folder, "$V" standing for the
  // program; captures standard error only.
  CliRun Shell(const std::string& line) {
    const std::string err = dir.File(".err");
    const std::string command = "cd '" + dir.path().string() +
                                "' && V='" VARNOKA_CLI_EMULATOR " " VARNOKA_CLI_PATH "' && { " +
                                line + " ; } 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    CliRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", Slurp(err)};
    std::filesystem::remove(err);
    return run;
  }

  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& name : dir.Entries()) {
      if (name[0] != '.') names.push_back(name);
    }
    return names;
  }

  testing::TempDir dir;
};

TEST_F(CliTest, EncryptThenDecryptWithDefaultNames) {
  CliRun enc = Cli("encrypt -k key.bmp report.pdf");
  ASSERT_EQ(enc.status, 0) << enc.err;
  EXPECT_EQ(enc.err, "varnoka-cli: report.ncr: encrypted file saved\n");
  EXPECT_EQ(std::filesystem::file_size(dir.File("report.ncr")), 5009u);

  std::filesystem::rename(dir.File("report.pdf"), dir.File("original.pdf"));
  CliRun dec = Cli("decrypt -q -k key.bmp report.ncr");
  ASSERT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(dec.err, "");
  EXPECT_EQ(testing::ReadFileBytes(dir.File("report.pdf")),
            testing::ReadFileBytes(dir.File("original.pdf")));
}

TEST_F(CliTest, NeverReplacesWithoutForce) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp report.pdf").status, 0);
  testing::WriteFileBytes(dir.File("report.ncr"), {1});
  CliRun again = Cli("encrypt -k key.bmp report.pdf");
  EXPECT_EQ(again.status, 4);
  EXPECT_EQ(again.err, "varnoka-cli: report.ncr: file exists (use --force to replace it)\n");
  EXPECT_EQ(testing::ReadFileBytes(dir.File("report.ncr")), std::vector<uint8_t>{1});
  EXPECT_EQ(Cli("encrypt -q --force -k key.bmp report.pdf").status, 0);

  CliRun dec = Cli("decrypt -k key.bmp report.ncr");  // report.pdf exists
  EXPECT_EQ(dec.status, 4);
  EXPECT_EQ(Cli("decrypt -q -f -k key.bmp report.ncr").status, 0);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("report.pdf")), testing::PatternBytes(5000, 3));
}

TEST_F(CliTest, WrongKeyIsFoundBeforeAnythingIsWritten) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  CliRun dec = Cli("decrypt -k other.bmp -o restored sealed.ncr");
  EXPECT_EQ(dec.status, 1);
  EXPECT_EQ(dec.err,
            "varnoka-cli: sealed.ncr: the key image does not open it, or the file is damaged\n");
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"key.bmp", "other.bmp", "report.pdf", "sealed.ncr"}));

  EXPECT_EQ(Cli("check -k key.bmp sealed.ncr").status, 0);
  CliRun check = Cli("check -k other.bmp sealed.ncr");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err,
            "varnoka-cli: sealed.ncr: the key image does not open it, or the file is damaged\n");
}

TEST_F(CliTest, StandardInputAndOutput) {
  CliRun enc = Cli("encrypt -k key.bmp --ext pdf -o - -", "report.pdf", "piped.ncr");
  ASSERT_EQ(enc.status, 0) << enc.err;
  CliRun file_enc = Cli("encrypt -q -k key.bmp -o file.ncr report.pdf");
  ASSERT_EQ(file_enc.status, 0);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("piped.ncr")),
            testing::ReadFileBytes(dir.File("file.ncr")));
  CliRun dec = Cli("decrypt -k key.bmp -o - piped.ncr", "/dev/null", "restored");
  ASSERT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(testing::ReadFileBytes(dir.File("restored")), testing::PatternBytes(5000, 3));
}

TEST_F(CliTest, KeyCommandReportsTheVerdicts) {
  testing::WriteBmp24(dir.File("black.bmp"),
                      testing::MakePicture(8, 8, [](uint32_t, uint32_t) { return RGBQUAD{}; }));
  testing::WriteBmp24(dir.File("halves.bmp"), testing::MakePicture(4, 4, [](uint32_t x, uint32_t) {
                        const uint8_t v = x < 2 ? 0 : 128;
                        return RGBQUAD{v, v, v, 0};
                      }));
  testing::WriteFileBytes(dir.File("junk.jpg"), {1, 2, 3});
  std::vector<uint8_t> gif = testing::ReadFileBytes(testing::TestDataPath("gif/pattern.gif"));
  gif.resize(12);
  testing::WriteFileBytes(dir.File("cut.gif"), gif);
  struct Case {
    const char* image;
    int status;
    const char* out_has;
    const char* err;
  };
  const Case cases[] = {
      {"key.bmp", 0, "accepted", ""},
      {"black.bmp", 3, "balance offset: 15 (good)",
       "varnoka-cli: black.bmp: very poor quality key generated; select some other picture\n"},
      {"halves.bmp", 3, "balance offset: none",
       "varnoka-cli: halves.bmp: the picture does not produce good random numbers; select some "
       "other picture\n"},
      {"junk.jpg", 3, "",
       "varnoka-cli: junk.jpg: cannot be loaded as a picture\n"
       "varnoka-cli: junk.jpg: not a picture in any format this program reads\n"},
      {"cut.gif", 3, "",
       "varnoka-cli: cut.gif: cannot be loaded as a picture\n"
       "varnoka-cli: cut.gif: the file ends before the picture does (GIF: header cut short)\n"},
      {"absent.png", 3, "",
       "varnoka-cli: absent.png: cannot be loaded as a picture\n"
       "varnoka-cli: absent.png: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    CliRun run = Cli(std::string("key ") + c.image);
    EXPECT_EQ(run.status, c.status) << c.image;
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << c.image << ": " << run.out;
    // Picture libraries may speak first (libtiff tries every unknown file).
    EXPECT_TRUE(*c.err ? run.err.ends_with(c.err) : run.err.empty()) << c.image << ": " << run.err;
  }
  CliRun ok = Cli("key key.bmp");
  EXPECT_NE(ok.out.find("size: 64 x 48"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("key tables: good"), std::string::npos) << ok.out;
}

TEST_F(CliTest, UsageErrorsAndHelp) {
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"", 2},
      {"frobnicate", 2},
      {"encrypt report.pdf", 2},                    // no key
      {"encrypt -k key.bmp", 2},                    // no file
      {"encrypt -k key.bmp -o report.pdf a b", 2},  // several files, -o not a folder
      {"encrypt -k key.bmp --bogus report.pdf", 2},
      {"encrypt -k key.bmp -", 2},                     // standard input needs -o
      {"encrypt -k key.bmp --ext txt report.pdf", 2},  // --ext is for standard input
      {"encrypt -k key.bmp --threads 0 report.pdf", 2},
      {"encrypt -k key.bmp --threads 65 report.pdf", 2},
      {"decrypt -k key.bmp --threads two report.ncr", 2},
      {"decrypt -k key.bmp --threads= report.ncr", 2},
      {"decrypt -k", 2},
      {"check report.ncr", 2},
      {"key", 2},
      {"--help", 0},
      {"encrypt --help", 0},
      {"decrypt -h", 0},
      {"key --help", 0},
      {"check --help", 0},
      {"help encrypt", 0},
      {"help find-key", 0},
      // A value option given twice, however spelt.
      {"encrypt -k key.bmp -k other.bmp report.pdf", 2},
      {"encrypt -fk key.bmp --key=other.bmp report.pdf", 2},
      {"help nonsense", 2},
  };
  for (const Case& c : cases) {
    CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    if (c.status == 2) {
      EXPECT_NE(run.err.find("varnoka-cli"), std::string::npos) << c.args << ": " << run.err;
    } else {
      EXPECT_NE(run.out.find("usage: varnoka-cli"), std::string::npos) << c.args;
    }
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"key.bmp", "other.bmp", "report.pdf"}));
  EXPECT_EQ(Cli("help decrypt").out, Cli("decrypt --help").out);
  EXPECT_EQ(Cli("encrypt -k key.bmp -k other.bmp report.pdf").err,
            "varnoka-cli: encrypt: option --key is given more than once\n"
            "varnoka-cli: try 'varnoka-cli encrypt --help'\n");
  // Bundled flags work as they read.
  CliRun bundled = Cli("encrypt -qfk key.bmp -o report.pdf.ncr report.pdf");
  EXPECT_EQ(bundled.status, 0) << bundled.err;
  EXPECT_EQ(bundled.err, "");
  // The version in full, by either name.
  for (const char* args : {"--version", "-V"}) {
    CliRun version = Cli(args);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "varnoka-cli " VARNOKA_VERSION_FULL "\n");
  }
}

TEST_F(CliTest, FailuresNameTheFileAndTheReason) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  std::filesystem::create_directory(dir.File("folder.txt"));
  struct Case {
    const char* args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"encrypt -k key.bmp missing.txt", 4,
       "varnoka-cli: missing.txt: cannot read: No such file or directory\n"},
      {"encrypt -k key.bmp folder.txt", 4,
       "varnoka-cli: folder.txt: cannot read: Is a directory\n"},
      {"encrypt -k key.bmp -o no/such/x.ncr report.pdf", 4,
       "varnoka-cli: no/such/x.ncr: cannot write: No such file or directory\n"},
      {"decrypt -k key.bmp missing.ncr", 4,
       "varnoka-cli: missing.ncr: cannot read: No such file or directory\n"},
      {"decrypt -k key.bmp -o no/such/x sealed.ncr", 4,
       "varnoka-cli: no/such/x.pdf: cannot write: No such file or directory\n"},
      {"check -k key.bmp missing.ncr", 4,
       "varnoka-cli: missing.ncr: cannot read: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
  }
}

// A key image that is no regular file is refused at once, by every command
// that loads one: a FIFO without a writer must not hang the program, and
// the reason is the one the single open found.
TEST_F(CliTest, AKeyImageThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(dir.File("fifo.bmp").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.bmp"));
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  struct Case {
    const char* line;  // "KEY" stands for the key image's name
    const char* reason;
  };
  const Case commands[] = {
      {"$V key KEY", nullptr},
      {"$V encrypt -k KEY -o x.ncr report.pdf", nullptr},
      {"$V decrypt -k KEY -o x sealed.ncr", nullptr},
      {"$V check -k KEY sealed.ncr", nullptr},
      {"$V encrypt -k KEY report.pdf other.bmp", nullptr},
  };
  const Case keys[] = {
      {"fifo.bmp", "not a regular file"},
      {"folder.bmp", "not a regular file"},
      {"missing.bmp", "No such file or directory"},
  };
  for (const Case& key : keys) {
    for (const Case& command : commands) {
      std::string line = command.line;
      line.replace(line.find("KEY"), 3, key.line);
      SCOPED_TRACE(line);
      // The timeout only ends a hang, which is the fault.
      CliRun run = Shell("timeout 20 " + line + " </dev/null >/dev/null");
      EXPECT_EQ(run.status, 3) << run.err;
      EXPECT_EQ(run.err, "varnoka-cli: " + std::string(key.line) +
                             ": cannot be loaded as a picture\nvarnoka-cli: " + key.line + ": " +
                             key.reason + "\n");
    }
    CliRun json = Shell("timeout 20 $V key --json " + std::string(key.line) + " >json.out");
    EXPECT_EQ(json.status, 3);
    EXPECT_NE(
        Slurp(dir.File("json.out"))
            .find("\"load_status\":\"unreadable\",\"reason\":\"" + std::string(key.reason) + "\""),
        std::string::npos)
        << Slurp(dir.File("json.out"));
  }
  // A pipe, as bash's process substitution gives, is refused the same way.
  CliRun piped = Shell("timeout 20 bash -c \"$V key <(cat key.bmp)\" >/dev/null");
  EXPECT_EQ(piped.status, 3);
  EXPECT_NE(piped.err.find(": not a regular file\n"), std::string::npos) << piped.err;
}

// A picture that declares more pixels than a key image may have is refused
// for that, in words that say so, before its pixels are asked for.
TEST_F(CliTest, AKeyImageHasAPixelLimit) {
  // One bit a pixel, the pixels a sparse hole: 256.5 megapixels.
  std::vector<uint8_t> huge = testing::BmpHeaders(16032, 16001, 1);
  const size_t headers = huge.size();
  testing::WriteFileBytes(dir.File("huge.bmp"), huge);
  ASSERT_EQ(truncate(dir.File("huge.bmp").c_str(),
                     static_cast<off_t>(headers + uint64_t{16032 / 8} * 16001)),
            0);
  CliRun run = Cli("key huge.bmp");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "varnoka-cli: huge.bmp: cannot be loaded as a picture\n"
            "varnoka-cli: huge.bmp: the picture is too large: 256.6 megapixels, more than the 256 "
            "megapixels a key image may have\n");
  CliRun json = Cli("key --json huge.bmp");
  EXPECT_NE(json.out.find("\"load_status\":\"too-large\""), std::string::npos) << json.out;
}

#if VARNOKA_WMF
// A metafile whose renderer gave no page is worded from how the renderer
// ended, which the load reports as a value.
TEST_F(CliTest, AMetafileWhoseRendererCrashedSaysHowItEnded) {
  std::filesystem::copy_file(testing::TestDataPath("wmf/two_rectangles.wmf"),
                             dir.File("drawing.wmf"));
  CliRun run = Shell("VARNOKA_WMF_RENDERER='" VARNOKA_FAULTY_WMF_RENDERER
                     "' VARNOKA_RENDERER_FAULT=crash $V key drawing.wmf >/dev/null");
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(run.err.starts_with(
      "varnoka-cli: drawing.wmf: cannot be loaded as a picture\n"
      "varnoka-cli: drawing.wmf: a kind of picture this program does not read (the metafile "
      "renderer was stopped by signal "))
      << run.err;
}
#endif

#if VARNOKA_LIBRARY_DECODERS
// A picture library's warning names the file it is about.
TEST_F(CliTest, ALibrarysWarningNamesTheFile) {
  std::vector<uint8_t> tiff =
      testing::ReadFileBytes(testing::TestDataPath("tiff/rgb_8bit_lzw.tif"));
  // The orientation tag (274) renumbered 275, a tag libtiff does not know.
  const uint32_t directory = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | uint32_t{tiff[7]} << 24;
  const size_t entries = tiff[directory] | tiff[directory + 1] << 8;
  for (size_t i = 0, at = directory + 2; i < entries; ++i, at += 12) {
    if ((tiff[at] | tiff[at + 1] << 8) == 274) testing::PutU16(tiff, at, 275);
  }
  testing::WriteFileBytes(dir.File("odd.tif"), tiff);
  CliRun run = Cli("key odd.tif");
  EXPECT_NE(run.err.find("varnoka-cli: odd.tif: TIFFReadDirectory warning: Unknown field with tag "
                         "275"),
            std::string::npos)
      << run.err;
}
#endif

// Names that hold control characters reach a terminal escaped: a name may
// not retitle the window, colour the text or split a line. Scripts get the
// names exactly from find-key -0.
TEST_F(CliTest, HostileNamesAreEscaped) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  ASSERT_EQ(Shell("cp key.bmp \"$(printf 'ctl\\001\\033[31m.bmp')\" && "
                  "cp report.pdf \"$(printf 'two\\nlines.txt')\" && "
                  "cp report.pdf 'with space.txt'")
                .status,
            0);
  struct Case {
    const char* line;  // shell; output to the file "out"
    int status;
    std::optional<std::string> err;  // all of standard error
    std::optional<std::string> out;  // all of standard output
  };
  const Case cases[] = {
      {"$V encrypt -k key.bmp \"$(printf 'x\\033]0;pwned\\007.txt')\" >out", 4,
       "varnoka-cli: x\\x1b]0;pwned\\x07.txt: cannot read: No such file or directory\n",
       std::nullopt},
      {"$V encrypt -k key.bmp \"$(printf 'two\\nlines.txt')\" >out", 0,
       "varnoka-cli: two\\x0alines.ncr: encrypted file saved\n", std::nullopt},
      {"$V find-key sealed.ncr \"$(printf 'ctl\\001\\033[31m.bmp')\" >out", 0, std::nullopt,
       "ctl\\x01\\x1b[31m.bmp\n"},
      {"$V find-key -0 sealed.ncr \"$(printf 'ctl\\001\\033[31m.bmp')\" >out", 0, std::nullopt,
       std::string("ctl\001\033[31m.bmp\0", 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CliRun run = Shell(c.line);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.err) {
      EXPECT_EQ(run.err, *c.err);
    }
    if (c.out) {
      EXPECT_EQ(Slurp(dir.File("out")), *c.out);
    }
  }
  CliRun batch = Shell("$V encrypt -f -k key.bmp 'with space.txt' 'no such.txt' 'nor this.txt'");
  EXPECT_NE(batch.err.find("varnoka-cli: 1 of 3 files encrypted; 2 failed\n"
                           "varnoka-cli: failed: no such.txt\n"
                           "varnoka-cli: failed: nor this.txt\n"),
            std::string::npos)
      << batch.err;
}

// --force replaces regular files; run as root, replacing a device would
// destroy it. Anything else under the name is refused and left alone.
TEST_F(CliTest, ForceReplacesRegularFilesOnly) {
  ASSERT_EQ(mkfifo(dir.File("fifo.ncr").c_str(), 0600), 0);
  std::filesystem::create_symlink("nowhere", dir.File("link.ncr"));
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir.File("sock.ncr");
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, sock_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto before = Files();
  // (A folder named by -o is written into, see BatchTest.)
  for (const char* target : {"fifo.ncr", "link.ncr", "sock.ncr"}) {
    for (const char* force : {"", "-f "}) {
      CliRun run = Cli(std::string("encrypt ") + force + "-k key.bmp -o " + target + " report.pdf");
      EXPECT_EQ(run.status, 4) << target;
      EXPECT_EQ(run.err, "varnoka-cli: " + std::string(target) +
                             ": cannot write: not a regular file (only regular files are ever "
                             "replaced)\n")
          << target;
    }
  }
  close(sock);
  EXPECT_EQ(Files(), before);
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fifo.ncr")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ncr")));
  EXPECT_TRUE(std::filesystem::is_socket(dir.File("sock.ncr")));
}

// Like cat: output appended to the file being read would grow until the
// disk is full, and output over the key image would lose the key to every
// container made with it.
TEST_F(CliTest, TheInputAndTheKeyImageAreNeverTheOutput) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  testing::WriteBmp24(dir.File("picture.bmp"), testing::MakeNoisyPicture(8, 8, 3));
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o picture.ncr picture.bmp").status, 0);
  ASSERT_EQ(link(dir.File("key.bmp").c_str(), dir.File("same-key.bmp").c_str()), 0);
  const auto report = testing::ReadFileBytes(dir.File("report.pdf"));
  const auto sealed = testing::ReadFileBytes(dir.File("sealed.ncr"));
  const auto picture = testing::ReadFileBytes(dir.File("key.bmp"));
  const std::string is_input =
      "varnoka-cli: standard output: cannot write: input file is output file\n";
  const std::string is_key =
      ": cannot write: is the key image in use, which is never replaced or written to\n";
  struct Case {
    const char* line;
    const std::string err;
  };
  const Case cases[] = {
      {"$V encrypt -k key.bmp -o - report.pdf >> report.pdf", is_input},
      {"$V encrypt -k key.bmp --ext pdf -o - - < report.pdf >> report.pdf", is_input},
      {"$V decrypt -k key.bmp -o - sealed.ncr >> sealed.ncr", is_input},
      {"$V decrypt -k key.bmp -o - - < sealed.ncr >> sealed.ncr", is_input},
      {"$V encrypt -k key.bmp -o - report.pdf >> key.bmp", "varnoka-cli: standard output" + is_key},
      {"$V decrypt -f -k key.bmp -o key picture.ncr", "varnoka-cli: key.bmp" + is_key},
      {"$V decrypt -f -k same-key.bmp -o key picture.ncr", "varnoka-cli: key.bmp" + is_key},
      {"$V encrypt -f -k key.bmp -o same-key.bmp report.pdf", "varnoka-cli: same-key.bmp" + is_key},
  };
  for (const Case& c : cases) {
    CliRun run = Shell(c.line);
    EXPECT_EQ(run.status, 4) << c.line;
    EXPECT_EQ(run.err, c.err) << c.line;
  }
  EXPECT_EQ(testing::ReadFileBytes(dir.File("report.pdf")), report);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("sealed.ncr")), sealed);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("key.bmp")), picture);
}

TEST_F(CliTest, NamesWithoutAnExtension) {
  struct Case {
    const char* plain;
    const char* container;  // the default name
  };
  const Case cases[] = {
      {".bashrc", ".bashrc.ncr"},
      {"Makefile", "Makefile.ncr"},
      {"notes.", "notes.ncr"},
  };
  for (const Case& c : cases) {
    testing::WriteFileBytes(dir.File(c.plain), {1, 2});
    ASSERT_EQ(Cli(std::string("encrypt -q -k key.bmp ") + c.plain).status, 0) << c.plain;
    EXPECT_TRUE(std::filesystem::exists(dir.File(c.container))) << c.plain;
    std::filesystem::remove(dir.File(c.plain));
    // No stored extension: the base alone, without a trailing dot.
    ASSERT_EQ(Cli(std::string("decrypt -q -k key.bmp -o restored ") + c.container).status, 0);
    EXPECT_EQ(testing::ReadFileBytes(dir.File("restored")), (std::vector<uint8_t>{1, 2}));
    std::filesystem::remove(dir.File("restored"));
  }
  // The default base drops ".ncr" in any case.
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o UPPER.NCR report.pdf").status, 0);
  ASSERT_EQ(Cli("decrypt -q -k key.bmp UPPER.NCR").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("UPPER.pdf")));
}

TEST_F(CliTest, DecryptReadsStandardInput) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  CliRun dec = Cli("decrypt -q -k key.bmp -o restored -", dir.File("sealed.ncr"));
  ASSERT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(testing::ReadFileBytes(dir.File("restored.pdf")), testing::PatternBytes(5000, 3));
  // Standard input has no name to take a default base from.
  EXPECT_EQ(Cli("decrypt -k key.bmp -", dir.File("sealed.ncr")).status, 2);
  // The reason for a failed read names standard input.
  CliRun folder = Cli("decrypt -k key.bmp -o x -", dir.path().string());
  EXPECT_EQ(folder.status, 4);
  EXPECT_EQ(folder.err, "varnoka-cli: standard input: cannot read: Is a directory\n");
}

TEST_F(CliTest, NeverWritesBinaryToATerminal) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  for (const char* args :
       {"encrypt -k key.bmp -o - report.pdf", "decrypt -k key.bmp -o - sealed.ncr"}) {
    CliRun run = Shell(std::string("$V ") + args + " > " + terminal);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;
  }
  // Unless forced, as gzip allows (a few bytes: nobody reads the terminal).
  testing::WriteFileBytes(dir.File("tiny.txt"), {'h', 'i'});
  ASSERT_EQ(Cli("encrypt -q -k key.bmp tiny.txt").status, 0);
  CliRun forced = Shell("$V decrypt -f -k key.bmp -o - tiny.ncr > " + terminal);
  EXPECT_EQ(forced.status, 0) << forced.err;
  close(master);
}

// The progress line on a terminal: never wider than it (a line that wraps
// leaves its first half behind at every redraw), as wide as it again after
// the window is resized (SIGWINCH), gone with -q, and cleared when Ctrl-C
// ends the run.
TEST_F(CliTest, TheProgressLineFitsTheTerminal) {
  // Standard input that pauses: the run lasts long enough to show progress.
  const std::string slow_input = "(head -c 1048576 /dev/zero; sleep 1; head -c 10 /dev/zero) | ";
  const std::string steady_input =
      "for i in $(seq 60); do head -c 65536 /dev/zero || break; sleep 0.05; done 2>/dev/null | ";
  struct Case {
    const char* why;
    std::string line;  // standard error goes to the terminal
    bool progress;     // a progress line must have been drawn
    bool interrupted;
    size_t columns;  // the terminal's width at the end
  };
  const Case cases[] = {
      {"narrow", slow_input + "$V encrypt -f -k key.bmp --ext bin -o slow.ncr -", true, false, 25},
      {"quiet", slow_input + "$V encrypt -q -f -k key.bmp --ext bin -o slow.ncr -", false, false,
       25},
      {"interrupted",
       // SIGTERM: a shell starts a background job with SIGINT ignored. Both
       // go through the same handler.
       steady_input +
           "$V encrypt -f -k key.bmp --ext bin -o slow.ncr - & sleep 1.5; kill -TERM $!; wait",
       true, true, 25},
      {"widened",
       // The window grows while the run goes on. A terminal signals the
       // processes in front of it; this one is no process's own terminal, so
       // the test sends the SIGWINCH.
       steady_input + "$V encrypt -f -k key.bmp --ext bin -o slow.ncr - & sleep 1.5; "
                      "stty cols 40 <&2; kill -WINCH $!; wait",
       true, false, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const winsize narrow{10, 25, 0, 0};  // narrower than the line would be
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &narrow), 0);
    const std::string terminal = ptsname(master);
    Shell("{ " + c.line + " ; } 2>" + terminal);
    std::string shown;
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    close(master);
    EXPECT_EQ(shown.find("encrypting") != std::string::npos, c.progress) << shown;
    // Each progress line drawn fits in the columns but one (messages may
    // wrap); after a resize, the new width is used.
    std::string drawn;
    size_t widest = 0;
    for (char ch : shown) {
      if (ch == '\r' || ch == '\n') {
        if (drawn.find("encrypting") != std::string::npos) {
          EXPECT_LT(drawn.size(), c.columns) << drawn;
          widest = std::max(widest, drawn.size());
        }
        drawn.clear();
      } else {
        drawn += ch;
      }
      if (drawn.ends_with("\033[K")) drawn.resize(drawn.size() - 3);
    }
    if (c.columns > 25) {
      EXPECT_GE(widest, 25u) << shown;
    }
    if (c.interrupted) {
      EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
    }
  }
}

// Buffered text meets a full disk or a closed pipe only at the end; the exit
// status must still say so.
TEST_F(CliTest, AFailedWriteToStandardOutputIsAnIoFailure) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  for (const char* args : {"key key.bmp", "check -k key.bmp sealed.ncr", "--help"}) {
    CliRun run = Cli(args, "/dev/null", "/dev/full");
    EXPECT_EQ(run.status, 4) << args;
    EXPECT_EQ(run.err, "varnoka-cli: standard output: No space left on device\n") << args;
  }
}

// Containers too short to hold a header are judged alike by every command,
// and an empty one is called empty rather than a wrong key.
TEST_F(CliTest, ShortAndEmptyContainers) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  auto sealed = testing::ReadFileBytes(dir.File("sealed.ncr"));
  testing::WriteFileBytes(dir.File("empty.ncr"), {});
  testing::WriteFileBytes(dir.File("marker.ncr"), {sealed.begin(), sealed.begin() + 5});
  struct Case {
    const char* args;
    const char* in;
    const char* err;
  };
  const Case cases[] = {
      {"check -k key.bmp marker.ncr", "/dev/null",
       "varnoka-cli: marker.ncr: damaged: it ends inside its header\n"},
      {"decrypt -k key.bmp marker.ncr", "/dev/null",
       "varnoka-cli: marker.ncr: damaged: it ends inside its header\n"},
      {"find-key marker.ncr key.bmp", "/dev/null",
       "varnoka-cli: marker.ncr: damaged: it ends inside its header\n"},
      {"check -k key.bmp empty.ncr", "/dev/null", "varnoka-cli: empty.ncr: empty\n"},
      {"decrypt -k key.bmp empty.ncr", "/dev/null", "varnoka-cli: empty.ncr: empty\n"},
      {"find-key empty.ncr key.bmp", "/dev/null", "varnoka-cli: empty.ncr: empty\n"},
      {"decrypt -k key.bmp -o out -", "/dev/null", "varnoka-cli: standard input: empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CliRun run = Cli(c.args, c.in);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
  CliRun json = Cli("check --json -k key.bmp marker.ncr");
  EXPECT_NE(json.out.find("\"error\":\"damaged\""), std::string::npos) << json.out;
  json = Cli("find-key --json empty.ncr key.bmp");
  EXPECT_NE(json.out.find("\"error\":\"empty\""), std::string::npos) << json.out;
  // A container is never typed at a terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  CliRun typed = Shell(std::string("$V decrypt -k key.bmp -o out - < ") + ptsname(master));
  EXPECT_EQ(typed.status, 2);
  EXPECT_NE(typed.err.find("will not read a container from a terminal"), std::string::npos)
      << typed.err;
  close(master);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

// A reader that goes away ends the program quietly, as it ends cat and
// gzip: by SIGPIPE, or where the caller ignores SIGPIPE by a quiet exit.
// Any other failure of standard output names its own reason, a closed one
// included.
TEST_F(CliTest, StandardOutputFailuresSayWhatHappened) {
  testing::WriteFileBytes(dir.File("big.bin"), testing::PatternBytes(8 * 1024 * 1024, 6));
  ASSERT_EQ(Cli("encrypt -q -k key.bmp big.bin").status, 0);
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  struct Case {
    const char* line;  // the program's own status goes to the file "st"
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"{ $V decrypt -k key.bmp -o - big.ncr; echo $? >st; } | head -c 10 >/dev/null",
       128 + SIGPIPE, ""},
      {"{ $V encrypt -k key.bmp -o - big.bin; echo $? >st; } | head -c 10 >/dev/null",
       128 + SIGPIPE, ""},
      {"trap '' PIPE; { $V decrypt -k key.bmp -o - big.ncr; echo $? >st; } | head -c 10 >/dev/null",
       4, ""},
      {"$V find-key sealed.ncr key.bmp >/dev/full; echo $? >st", 4,
       "varnoka-cli: 1 picture opens sealed.ncr (1 picture tried)\n"
       "varnoka-cli: standard output: No space left on device\n"},
      {"$V key key.bmp >&-; echo $? >st", 4, "varnoka-cli: standard output: closed\n"},
      {"$V decrypt -k key.bmp -o - sealed.ncr >&-; echo $? >st", 4,
       "varnoka-cli: standard output: cannot write: closed\n"},
      {"$V encrypt -k key.bmp -o - report.pdf >&-; echo $? >st", 4,
       "varnoka-cli: standard output: cannot write: closed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CliRun run = Shell(c.line);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Slurp(dir.File("st")), std::to_string(c.status) + "\n");
  }
}

// Past the file-size limit the kernel sends SIGXFSZ, which would end the
// process without a word (status 153); a write failure says what happened.
TEST_F(CliTest, TheFileSizeLimitIsAWriteFailure) {
  testing::WriteFileBytes(dir.File("big.bin"), testing::PatternBytes(64 * 1024, 4));
  CliRun run = Shell("(ulimit -f 8; exec $V encrypt -k key.bmp big.bin)");
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, "varnoka-cli: big.ncr: cannot write: File too large\n");
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"big.bin", "key.bmp", "other.bmp", "report.pdf"}));
}

// Every signal that ends the process by default is caught, so that the
// pending output is removed first (a temporary file on file systems without
// anonymous files); a full disk past the size limit is ignored as a signal.
// The dispositions are read from /proc/PID/status, which under qemu-user
// shows the emulator's (it catches every signal itself).
// ctest label: host_kernel
TEST_F(CliTest, EveryTerminatingSignalIsCaught) {
  const std::string fifo = dir.File("in.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> words;
  std::istringstream emulator(VARNOKA_CLI_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  for (const char* word :
       {VARNOKA_CLI_PATH, "encrypt", "-k", "key.bmp", "--ext", "txt", "-o", "out.ncr", "-"}) {
    words.push_back(word);
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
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
    const int in = open(fifo.c_str(), O_RDWR);  // never sees an end
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ready[1]);
  char byte = 0;
  const ssize_t got = read(ready[0], &byte, 1);
  close(ready[0]);
  const std::string proc = "/proc/" + std::to_string(pid);
  if (got != 1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_EQ(got, 1) << "the program ended before its handlers were in place";
  uint64_t caught = 0, ignored = 0;
  std::istringstream status(Slurp(proc + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
    if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
  }
  auto bit = [](int signal) { return uint64_t{1} << (signal - 1); };
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM,
                     SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGPIPE}) {
    EXPECT_TRUE(caught & bit(signal)) << strsignal(signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    EXPECT_TRUE(caught & bit(signal)) << "SIGRTMIN+" << signal - SIGRTMIN;
  }
  EXPECT_TRUE(ignored & bit(SIGXFSZ));

  kill(pid, SIGQUIT);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGQUIT) << wait_status;
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.fifo", "key.bmp", "other.bmp", "report.pdf"}));
}

// Existence is judged when the output is committed, so runs that overlap
// all succeed, and the side name of a replacing output stays short.
TEST_F(CliTest, ForcedRunsToOneNameAtOnceAndLongNames) {
  testing::WriteFileBytes(dir.File("big.bin"), testing::PatternBytes(4 * 1024 * 1024, 5));
  CliRun runs = Shell(
      "for i in 1 2 3 4; do ($V encrypt -q -f -k key.bmp -o same.ncr big.bin; echo $? > st$i) & "
      "done; wait");
  ASSERT_EQ(runs.err, "");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(Slurp(dir.File("st" + std::to_string(i))), "0\n") << i;
  }
  EXPECT_EQ(std::filesystem::file_size(dir.File("same.ncr")), 4u * 1024 * 1024 + 9);

  const std::string long_name = std::string(240, 'n') + ".ncr";
  for (int i = 0; i < 2; ++i) {  // created, then replaced
    CliRun run = Cli("encrypt -q -f -k key.bmp -o " + long_name + " report.pdf");
    EXPECT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"big.bin", "key.bmp", long_name, "other.bmp", "report.pdf",
                                      "same.ncr", "st1", "st2", "st3", "st4"}));
}

TEST_F(CliTest, PermissionsFollowTheInput) {
  auto permissions = [&](const char* name) {
    struct stat st;
    EXPECT_EQ(stat(dir.File(name).c_str(), &st), 0) << name;
    return st.st_mode & 0777;
  };
  chmod(dir.File("report.pdf").c_str(), 0600);
  ASSERT_EQ(Cli("encrypt -q -k key.bmp report.pdf").status, 0);
  EXPECT_EQ(permissions("report.ncr"), 0600u);
  ASSERT_EQ(Cli("decrypt -q -k key.bmp -o back report.ncr").status, 0);
  EXPECT_EQ(permissions("back.pdf"), 0600u);
  // From standard input, the umask decides.
  ASSERT_EQ(
      Shell("umask 027 && $V encrypt -q -k key.bmp --ext pdf -o piped.ncr - < report.pdf").status,
      0);
  EXPECT_EQ(permissions("piped.ncr"), 0640u);
  // A replaced file's bits are not kept: the output is the input's.
  chmod(dir.File("back.pdf").c_str(), 0666);
  ASSERT_EQ(Cli("decrypt -q -f -k key.bmp -o back report.ncr").status, 0);
  EXPECT_EQ(permissions("back.pdf"), 0600u);
}

// Root decrypting with --force over a file another user left writable in a
// shared sticky folder: the plaintext is root's, not theirs.
TEST_F(CliTest, ForceNeverHandsTheOutputToAnotherUser) {
  const std::optional<testing::OtherUser> other = testing::SecondUser();
  if (!other) GTEST_SKIP() << testing::kNeedsRoot;
  chmod(dir.File("report.pdf").c_str(), 0600);
  ASSERT_EQ(Cli("encrypt -q -k key.bmp report.pdf").status, 0);
  ASSERT_EQ(mkdir(dir.File("shared").c_str(), 01777), 0);
  ASSERT_EQ(chmod(dir.File("shared").c_str(), 01777), 0);
  for (const char* args : {"decrypt -q -f -k key.bmp -o shared/back report.ncr",
                           "encrypt -q -f -k key.bmp -o shared/back.pdf report.pdf"}) {
    SCOPED_TRACE(args);
    const std::string theirs = dir.File("shared/back.pdf");
    testing::WriteFileBytes(theirs, {1});
    ASSERT_EQ(chown(theirs.c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 06666), 0);
    CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat st;
    ASSERT_EQ(stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_gid, getegid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// No output of a command may be a file the command reads, with or without
// --force: a later file's input would be gone before it is read, and a file
// replaced by its own output cannot be tried again. Each row prepares the
// folder, runs, and names the file that must be left as it was.
TEST_F(CliTest, AnOutputIsNeverAnOperand) {
  struct Case {
    const char* why;
    const char* prepare;  // shell, "$V" is the program
    const char* args;
    int status;
    const char* untouched;
    const char* message;  // a line standard error must hold
  };
  const Case cases[] = {
      {"encrypting a file into itself", "true", "encrypt -f -k key.bmp -o report.pdf report.pdf", 4,
       "report.pdf",
       "varnoka-cli: report.pdf: not run: its output report.pdf is an operand of this command"},
      {"... through another name for it", "ln report.pdf same.pdf",
       "encrypt -f -k key.bmp -o same.pdf report.pdf", 4, "report.pdf",
       "varnoka-cli: report.pdf: not run: its output same.pdf is the same file as report.pdf, an "
       "operand of this command"},
      {"... through a path that is not the name given", "mkdir sub",
       "encrypt -f -k key.bmp -o sub/../report.pdf report.pdf", 4, "report.pdf",
       "its output sub/../report.pdf is the same file as report.pdf"},
      {"one file's container is another file", "cp report.pdf a.txt && cp report.pdf a.ncr",
       "encrypt -f -k key.bmp a.txt a.ncr", 4, "a.ncr",
       "varnoka-cli: a.txt: not run: its output a.ncr is an operand of this command"},
      {"a restored file would be its own container",
       "$V encrypt -q -k key.bmp --ext ncr -o x.ncr - < report.pdf", "decrypt -f -k key.bmp x.ncr",
       4, "x.ncr",
       "varnoka-cli: x.ncr: cannot write: is also an operand of this command, and no output ever "
       "replaces one"},
      {"a restored file would be the next container",
       "$V encrypt -q -k key.bmp report.pdf && $V encrypt -q -k key.bmp -o report.ncr.ncr - "
       "< report.pdf",
       "decrypt -f -k key.bmp report.ncr.ncr report.ncr", 4, "report.ncr",
       "varnoka-cli: report.ncr: cannot write: is also an operand of this command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(Shell(c.prepare).status, 0);
    const std::vector<uint8_t> before = testing::ReadFileBytes(dir.File(c.untouched));
    CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(testing::ReadFileBytes(dir.File(c.untouched)), before);
    for (const std::string& name : dir.Entries()) {
      EXPECT_EQ(name.find(".varnoka-"), std::string::npos) << name;
    }
  }
  // The other file of the batch still ran.
  EXPECT_EQ(testing::ReadFileBytes(dir.File("report.pdf")), testing::PatternBytes(5000, 3));
}

#if VARNOKA_LIBRARY_DECODERS
// A key image cut short still loads, and is still the key, but every command
// that loads it says the file is incomplete.
TEST_F(CliTest, IncompleteKeyImageIsReported) {
  std::vector<uint8_t> jpeg = testing::ReadFileBytes(testing::TestDataPath("jpeg/noisy_key.jpg"));
  jpeg.resize(jpeg.size() / 2);
  testing::WriteFileBytes(dir.File("cut.jpg"), jpeg);
  const std::string warning =
      "varnoka-cli: cut.jpg: warning: the picture file is incomplete; its missing part was "
      "filled in, and a complete copy of the picture would give a different key\n";
  for (const char* args : {"key cut.jpg", "encrypt -q -k cut.jpg -o sealed.ncr report.pdf",
                           "check -k cut.jpg sealed.ncr", "decrypt -q -k cut.jpg sealed.ncr"}) {
    CliRun run = Cli(args);
    EXPECT_EQ(run.status, 0) << args << ": " << run.err;
    EXPECT_EQ(run.err, warning) << args;
  }
  EXPECT_EQ(testing::ReadFileBytes(dir.File("sealed.pdf")), testing::PatternBytes(5000, 3));
  testing::WriteFileBytes(dir.File("whole.jpg"),
                          testing::ReadFileBytes(testing::TestDataPath("jpeg/noisy_key.jpg")));
  EXPECT_EQ(Cli("key whole.jpg").err, "");
}
#endif

// The thread count changes how fast, never what is written.
TEST_F(CliTest, EveryThreadCountWritesTheSameContainer) {
  testing::WriteFileBytes(dir.File("big.bin"), testing::PatternBytes(5 * 128 * 1024 + 9, 4));
  ASSERT_EQ(Cli("encrypt -q -k key.bmp --threads 1 -o one.ncr big.bin").status, 0);
  ASSERT_EQ(Cli("encrypt -q -k key.bmp --threads=3 -o three.ncr big.bin").status, 0);
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o default.ncr big.bin").status, 0);
  const auto one = testing::ReadFileBytes(dir.File("one.ncr"));
  EXPECT_EQ(testing::ReadFileBytes(dir.File("three.ncr")), one);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("default.ncr")), one);
  ASSERT_EQ(Cli("decrypt -q -k key.bmp --threads 2 -o back one.ncr").status, 0);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("back.bin")),
            testing::ReadFileBytes(dir.File("big.bin")));
}

}  // namespace
}  // namespace varnoka

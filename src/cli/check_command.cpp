// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "cipher/file_drivers.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_key.h"
#include "cli/terminal.h"
#include "key/key_derivation.h"
#include "key/key_image.h"

namespace varnoka::cli {
namespace {

constexpr const char* kHelp =
    "usage: varnoka-cli check -k KEY_IMAGE [--json] FILE.ncr\n"
    "\n"
    "Tells whether KEY_IMAGE opens the container, by its key check alone; writes\n"
    "nothing. Exit status 0 when it opens, 1 when it does not.\n"
    "\n"
    "  -k, --key KEY_IMAGE   the picture to try\n"
    "      --json            one JSON object on standard output instead of text\n"
    "                        (see varnoka-cli(1) for its members)\n"
    "  -h, --help            show this help\n";

int CheckAsJson(const std::string& key_image, const std::string& container) {
  JsonLine line;
  line.String("container", container).String("key_image", key_image);
  Picture picture;
  std::shared_ptr<const DerivedKey> key;
  int code = kExitKeyRejected;
  if (LoadKeyPictureAsJson(picture, key_image, line)) {
    key = DeriveKey(std::move(picture));
    code = AddVerdict(line, key->Verdict());
  }
  if (code == kExitOk) {
    FileError file_error;
    switch (CheckContainerKey(*key, container, RealFileSystem(), &file_error)) {
      case KeyCheck::kOpens:
        break;
      case KeyCheck::kWrongKey:
        line.String("error", "wrong-key");
        code = kExitWrongKey;
        break;
      case KeyCheck::kEmpty:
        line.String("error", "empty");
        code = kExitWrongKey;
        break;
      case KeyCheck::kDamaged:
        line.String("error", "damaged");
        code = kExitWrongKey;
        break;
      case KeyCheck::kPoorKey:
        line.String("error", "poor-quality");
        code = kExitKeyRejected;
        break;
      case KeyCheck::kUnreadable:
        line.String("error", "unreadable").String("reason", Describe(file_error));
        code = kExitIoFailure;
        break;
    }
  }
  line.Bool("opens", code == kExitOk).Number("exit", code).Print();
  return code;
}

}  // namespace

int RunCheck(const Arguments& args) {
  int exit_code = kExitOk;
  const std::optional<CommandLine> line =
      ParseCommand(args,
                   {.name = "check",
                    .help = kHelp,
                    .options = {Option::kKey, Option::kJson, Option::kHelp},
                    .key_image = KeyImageOption::kRequired,
                    .operand = "FILE.ncr"},
                   exit_code);
  if (!line) return exit_code;
  const std::string& container = line->operands()[0];
  const std::string& key_path = line->key_image;
  if (line->Has(Option::kJson)) return CheckAsJson(key_path, container);

  std::shared_ptr<const DerivedKey> key;
  if (int code = LoadKey(key, key_path)) return code;
  FileError file_error;
  switch (CheckContainerKey(*key, container, RealFileSystem(), &file_error)) {
    case KeyCheck::kOpens:
      std::printf("%s: the key image opens it\n", Printable(container).c_str());
      return kExitOk;
    case KeyCheck::kWrongKey:
      ComplainAbout(container, reasons::kWrongKey);
      return kExitWrongKey;
    case KeyCheck::kEmpty:
      ComplainAbout(container, reasons::kEmpty);
      return kExitWrongKey;
    case KeyCheck::kDamaged:
      ComplainAbout(container, reasons::kDamaged);
      return kExitWrongKey;
    case KeyCheck::kPoorKey:
      ComplainAbout(key_path, reasons::kPoorQualityKey);
      return kExitKeyRejected;
    case KeyCheck::kUnreadable:
      ComplainAbout(container, "cannot read: " + Describe(file_error));
      return kExitIoFailure;
  }
  return kExitIoFailure;
}

}  // namespace varnoka::cli

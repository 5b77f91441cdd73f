// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_key.h"
#include "cli/terminal.h"
#include "key/key_derivation.h"
#include "key/key_fingerprint.h"
#include "key/key_image.h"

namespace varnoka::cli {
namespace {

constexpr const char* kHelp =
    "usage: varnoka-cli key [--json] KEY_IMAGE\n"
    "\n"
    "Loads a picture and tells whether it makes a good key: its size, the\n"
    "balance offset, both quality verdicts and, for an accepted key, its\n"
    "fingerprint. Two pictures with the same fingerprint give the same key, so\n"
    "a copy of the key image can be checked against a fingerprint noted before.\n"
    "Exit status 0 when accepted, 3 when the picture cannot be loaded or is\n"
    "rejected.\n"
    "\n"
    "      --json            one JSON object on standard output instead of text\n"
    "                        (see varnoka-cli(1) for its members)\n"
    "  -h, --help            show this help\n";

struct KeyFacts {
  std::shared_ptr<const DerivedKey> key;
  uint32_t bpp = 0;
  bool balance_ok = false;
  bool quality_ok = false;
  KeyVerdict verdict = KeyVerdict::kPoorBalance;
  std::string fingerprint;  // of an accepted key, where the build has them
};

KeyFacts Analyse(Picture picture) {
  KeyFacts facts;
  facts.bpp = picture.GetBpp();
  facts.key = DeriveKey(std::move(picture));
  facts.balance_ok = facts.key->balanceOk;
  facts.quality_ok = facts.key->qualityOk;
  facts.verdict = facts.key->Verdict();
  if (facts.verdict == KeyVerdict::kAccepted) {
    if (const auto made = FingerprintKey(*facts.key)) facts.fingerprint = FormatFingerprint(*made);
  }
  return facts;
}

int ReportAsJson(const std::string& path) {
  Picture picture;
  JsonLine line;
  line.String("image", path);
  int code = kExitKeyRejected;
  if (LoadKeyPictureAsJson(picture, path, line)) {
    const KeyFacts facts = Analyse(std::move(picture));
    const DerivedKey& key = *facts.key;
    line.Number("width", key.width)
        .Number("height", key.height)
        .Number("bits_per_pixel", facts.bpp);
    if (facts.balance_ok) {
      line.Number("balance_offset", key.BalanceOffset);
    } else {
      line.Null("balance_offset");
    }
    line.Bool("key_tables_good", facts.quality_ok);
    line.Bool("accepted", facts.verdict == KeyVerdict::kAccepted);
    if (!facts.fingerprint.empty()) line.String("fingerprint", facts.fingerprint);
    code = AddVerdict(line, facts.verdict);
  } else {
    line.Bool("accepted", false);
  }
  line.Number("exit", code).Print();
  return code;
}

}  // namespace

int RunKey(const Arguments& args) {
  int exit_code = kExitOk;
  const std::optional<CommandLine> line = ParseCommand(args,
                                                       {.name = "key",
                                                        .help = kHelp,
                                                        .options = {Option::kJson, Option::kHelp},
                                                        .operand = "KEY_IMAGE"},
                                                       exit_code);
  if (!line) return exit_code;
  const std::string& path = line->operands()[0];
  if (line->Has(Option::kJson)) return ReportAsJson(path);

  Picture picture;
  if (!LoadKeyPictureOrComplain(picture, path)) return kExitKeyRejected;
  const KeyFacts facts = Analyse(std::move(picture));
  const DerivedKey& key = *facts.key;
  std::printf("key image: %s\n", Printable(path).c_str());
  std::printf("size: %u x %u, %u bits per pixel\n", key.width, key.height, facts.bpp);
  if (facts.balance_ok) {
    std::printf("balance offset: %d (good)\n", key.BalanceOffset);
  } else {
    std::printf("balance offset: none within 1%% of half the bits (poor)\n");
  }
  std::printf("key tables: %s\n", facts.quality_ok ? "good" : "poor");
  std::printf("%s\n", facts.verdict == KeyVerdict::kAccepted ? "accepted" : "rejected");
  if (!facts.fingerprint.empty()) std::printf("fingerprint: %s\n", facts.fingerprint.c_str());
  FlushStandardOutput();
  return ReportVerdict(path, facts.verdict);
}

}  // namespace varnoka::cli

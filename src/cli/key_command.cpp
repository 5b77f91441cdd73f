// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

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
  uint32_t bpp = 0;
  int balanceOk = 0;
  int qualityOk = 0;
  KeyVerdict verdict = KeyVerdict::kPoorBalance;
  std::string fingerprint;  // of an accepted key, where the build has them
};

KeyFacts Analyse(KeyState& key) {
  KeyFacts facts;
  facts.bpp = key.keyImage.GetBpp();
  DeriveKey(key, facts.balanceOk, facts.qualityOk);
  facts.verdict = VerdictFor(facts.balanceOk, facts.qualityOk);
  if (facts.verdict == KeyVerdict::kAccepted) {
    if (const auto made = FingerprintKey(key)) facts.fingerprint = FormatFingerprint(*made);
  }
  return facts;
}

int ReportAsJson(const std::string& path) {
  KeyState key;
  JsonLine line;
  line.String("image", path);
  int code = kExitKeyRejected;
  if (LoadKeyPictureAsJson(key, path, line)) {
    const KeyFacts facts = Analyse(key);
    line.Number("width", key.width)
        .Number("height", key.height)
        .Number("bits_per_pixel", facts.bpp);
    if (facts.balanceOk) {
      line.Number("balance_offset", key.BalanceOffset);
    } else {
      line.Null("balance_offset");
    }
    line.Bool("key_tables_good", facts.qualityOk != 0);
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
  const auto parsed = ParseCommand(
      args, {"key", kHelp, {{0, "json", false}, {'h', "help", false}}, false, "KEY_IMAGE"},
      exit_code);
  if (!parsed) return exit_code;
  const std::string& path = parsed->operands[0];
  if (parsed->Has("json")) return ReportAsJson(path);

  KeyState key;
  if (!LoadKeyPictureOrComplain(key, path)) return kExitKeyRejected;
  const KeyFacts facts = Analyse(key);
  std::printf("key image: %s\n", Printable(path).c_str());
  std::printf("size: %u x %u, %u bits per pixel\n", key.width, key.height, facts.bpp);
  if (facts.balanceOk) {
    std::printf("balance offset: %d (good)\n", key.BalanceOffset);
  } else {
    std::printf("balance offset: none within 1%% of half the bits (poor)\n");
  }
  std::printf("key tables: %s\n", facts.qualityOk ? "good" : "poor");
  std::printf("%s\n", facts.verdict == KeyVerdict::kAccepted ? "accepted" : "rejected");
  if (!facts.fingerprint.empty()) std::printf("fingerprint: %s\n", facts.fingerprint.c_str());
  FlushStandardOutput();
  return ReportVerdict(path, facts.verdict);
}

}  // namespace varnoka::cli

#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"
#include "key/key_derivation.h"
#include "key/key_image.h"

namespace varnoka::cli {
namespace {

constexpr const char* kHelp =
    "usage: varnoka-cli key KEY_IMAGE\n"
    "\n"
    "Loads a picture and tells whether it makes a good key: its size, the\n"
    "balance offset and both quality verdicts. Exit status 0 when accepted,\n"
    "3 when the picture cannot be loaded or is rejected.\n";

}  // namespace

int RunKey(const Arguments& args) {
  int exit_code = kExitOk;
  const auto parsed =
      ParseCommand(args, {"key", kHelp, {{'h', "help", false}}, false, "KEY_IMAGE"}, exit_code);
  if (!parsed) return exit_code;
  const std::string& path = parsed->operands[0];

  KeyState key;
  if (!LoadKeyPictureOrComplain(key, path)) return kExitKeyRejected;
  const uint32_t bpp = key.keyImage.GetBpp();
  int balanceOk = 0;
  int qualityOk = 0;
  DeriveKey(key, balanceOk, qualityOk);
  std::printf("key image: %s\n", path.c_str());
  std::printf("size: %u x %u, %u bits per pixel\n", key.width, key.height, bpp);
  if (balanceOk) {
    std::printf("balance offset: %d (good)\n", key.BalanceOffset);
  } else {
    std::printf("balance offset: none within 1%% of half the bits (poor)\n");
  }
  std::printf("key tables: %s\n", qualityOk ? "good" : "poor");
  const KeyVerdict verdict = VerdictFor(balanceOk, qualityOk);
  std::printf("%s\n", verdict == KeyVerdict::kAccepted ? "accepted" : "rejected");
  std::fflush(stdout);
  return ReportVerdict(path, verdict);
}

}  // namespace varnoka::cli

// SPDX-License-Identifier: Apache-2.0
// What the dialog shows as a run ends: each driver outcome, in each
// direction, has its own words, says where the welcome comes when the run
// ends before its data loop, and may name the failed file or change the
// dialog. The texts are the dialog's own, written out here as the person
// reads them.
#include <gtest/gtest.h>

#include <string>

#include "ui/run_controller.h"

namespace varnoka::ui {
namespace {

TEST(RunEndingTest, EachOutcomeHasItsWordsAndItsPlaceForTheWelcome) {
  constexpr auto kEncrypting = DestinationKind::kContainer;
  constexpr auto kDecrypting = DestinationKind::kRestoredFile;
  constexpr auto kUntouched = StatusOrder::kUntouched;
  constexpr auto kWelcomeAfter = StatusOrder::kWelcomeAfter;
  struct Case {
    DestinationKind kind;
    DriverOutcome outcome;
    const char* message;
    StatusOrder status;
    bool names_failure;
    EndingEffect effect;
  };
  const Case cases[] = {
      {kEncrypting, DriverOutcome::kSucceeded, " The Encrypted File Successfully Saved As : ",
       kUntouched, false, EndingEffect::kShowOutput},
      {kDecrypting, DriverOutcome::kSucceeded, " File Successfully Extracted At : ", kUntouched,
       false, EndingEffect::kShowOutput},
      // Found before any file is opened: the status line was never changed.
      {kEncrypting, DriverOutcome::kPoorKey,
       " Very poor quality key generated Select some other Image", kUntouched, false,
       EndingEffect::kDistrustKey},
      {kDecrypting, DriverOutcome::kPoorKey,
       " Very poor quality key generated Select some other Image", kUntouched, false,
       EndingEffect::kDistrustKey},
      // A cancel says nothing; the status line comes back to the welcome.
      {kEncrypting, DriverOutcome::kCancelled, "", kWelcomeAfter, false, EndingEffect::kNone},
      {kDecrypting, DriverOutcome::kCancelled, "", kWelcomeAfter, false, EndingEffect::kNone},
      {kEncrypting, DriverOutcome::kReplaceDeclined, "", kWelcomeAfter, false, EndingEffect::kNone},
      {kDecrypting, DriverOutcome::kReplaceDeclined, "", kWelcomeAfter, false, EndingEffect::kNone},
      // The two directions differ here only: encryption opens its source
      // before it says anything, decryption says its welcome after.
      {kEncrypting, DriverOutcome::kSourceUnopenable, " Problem With The File To Encrypt ",
       kUntouched, true, EndingEffect::kNone},
      {kDecrypting, DriverOutcome::kSourceUnopenable, " Problem With The File To Decrypt ",
       kWelcomeAfter, true, EndingEffect::kNone},
      {kEncrypting, DriverOutcome::kTargetUnopenable, " File Could NOT be Opened ", kWelcomeAfter,
       true, EndingEffect::kNone},
      {kDecrypting, DriverOutcome::kTargetUnopenable, " Problem In Extracting The File ",
       kWelcomeAfter, true, EndingEffect::kNone},
      // A wrong key is told before any dialog, so nothing but the message.
      {kDecrypting, DriverOutcome::kWrongKey, " Either The File is Corrupted Or Invalid Key ",
       kUntouched, false, EndingEffect::kNone},
      {kDecrypting, DriverOutcome::kDamaged, " Either The File is Corrupted Or Invalid Key ",
       kUntouched, false, EndingEffect::kNone},
      {kEncrypting, DriverOutcome::kReadFailed, " Problem With The File To Encrypt ", kWelcomeAfter,
       true, EndingEffect::kNone},
      {kDecrypting, DriverOutcome::kReadFailed, " Problem With The File To Decrypt ", kWelcomeAfter,
       true, EndingEffect::kNone},
      {kEncrypting, DriverOutcome::kWriteFailed, " The Encrypted File Could NOT be Written ",
       kWelcomeAfter, true, EndingEffect::kNone},
      {kDecrypting, DriverOutcome::kWriteFailed, " Problem In Extracting The File ", kWelcomeAfter,
       true, EndingEffect::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.kind == kEncrypting ? "encrypting" : "decrypting")
                                      << ", outcome " << static_cast<int>(c.outcome));
    const RunEnding ending = EndingOf(c.kind, c.outcome);
    EXPECT_EQ(std::string(ending.message), c.message);
    EXPECT_EQ(ending.status, c.status);
    EXPECT_EQ(ending.names_failure, c.names_failure);
    EXPECT_EQ(ending.effect, c.effect);
  }
}

}  // namespace
}  // namespace varnoka::ui

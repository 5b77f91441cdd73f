// SPDX-License-Identifier: Apache-2.0
// The desktop program's command line: which files it is given once the
// toolkit has taken its own options.
#include "ui/program_options.h"

#include <gtest/gtest.h>

namespace varnoka::ui {
namespace {

TEST(ProgramOptionsTest, TheFirstDoubleDashOnlyEndsTheOptions) {
  struct Case {
    QStringList arguments;
    QStringList files;
  };
  const Case cases[] = {
      {{"key.bmp", "notes.txt"}, {"key.bmp", "notes.txt"}},
      {{"--", "--help"}, {"--help"}},
      {{"key.bmp", "--", "-notes.txt", "--"}, {"key.bmp", "-notes.txt", "--"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    EXPECT_EQ(FilesOf(c.arguments), c.files);
  }
}

}  // namespace
}  // namespace varnoka::ui

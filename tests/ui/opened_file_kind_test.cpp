// SPDX-License-Identifier: Apache-2.0
#include "ui/opened_file_kind.h"

#include <gtest/gtest.h>

namespace varnoka::ui {
namespace {

TEST(OpenedFileKindTest, TheNameDecidesInAnyCase) {
  struct Case {
    const char* path;
    OpenedFileKind kind;
  };
  const Case cases[] = {
      {"/photos/holiday.jpg", OpenedFileKind::kKeyImage},
      {"holiday.JPG", OpenedFileKind::kKeyImage},
      // Spellings the decoders recognise by content.
      {"holiday.jpeg", OpenedFileKind::kKeyImage},
      {"scan.Tiff", OpenedFileKind::kKeyImage},
      {"tile.j2c", OpenedFileKind::kKeyImage},
      {"report.ncr", OpenedFileKind::kContainer},
      {"REPORT.NCR", OpenedFileKind::kContainer},
      {"report.pdf", OpenedFileKind::kPlainFile},
      {"Makefile", OpenedFileKind::kPlainFile},
      {"photo.jpg.gz", OpenedFileKind::kPlainFile},
      {"/albums.png/notes", OpenedFileKind::kPlainFile},
      {"ends-with-dot.", OpenedFileKind::kPlainFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KindOfOpenedFile(QString::fromUtf8(c.path)), c.kind) << c.path;
  }
}

}  // namespace
}  // namespace varnoka::ui

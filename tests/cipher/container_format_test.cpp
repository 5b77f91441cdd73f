// SPDX-License-Identifier: Apache-2.0
#include "cipher/container_format.h"

#include <gtest/gtest.h>

#include <string_view>

namespace varnoka {
namespace {

using Block = std::array<uint8_t, kExtensionBlockSize>;

TEST(ContainerFormatTest, ExtensionOfName) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const Case cases[] = {
      {"report.pdf", "pdf"},
      {"dir/archive.tar.gz", "gz"},
      {".bashrc", ""},
      {"dir/.bashrc", ""},
      {".config.old", "old"},
      {"Makefile", ""},
      {"notes.", ""},
      {"a.b/c", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionOfName(c.path), c.extension) << c.path;
}

// What goes into the block: at most three bytes, never half a UTF-8
// character; a byte that starts no UTF-8 character is one of its own.
TEST(ContainerFormatTest, ExtensionBlock) {
  struct Case {
    const char* extension;
    Block block;
  };
  const Case cases[] = {
      {"pdf", {'p', 'd', 'f', 0}},
      {"docx", {'d', 'o', 'c', 0}},
      {"gz", {'g', 'z', 0, 0}},
      {"", {0, 0, 0, 0}},
      {"a/b", {'a', '/', 'b', 0}},
      {"jp\xC3\xA9", {'j', 'p', 0, 0}},  // é would be cut
      {"\xC3\xA9"
       "a",
       {0xC3, 0xA9, 'a', 0}},                    // éa
      {"\xC3\xA9\xC3\xA9", {0xC3, 0xA9, 0, 0}},  // éé
      {"\xE2\x82\xAC"
       "x",
       {0xE2, 0x82, 0xAC, 0}},             // €x
      {"\xF0\x9F\x98\x80", {0, 0, 0, 0}},  // four bytes never fit
      {"p\xE9", {'p', 0xE9, 0, 0}},        // Latin-1 bytes from a raw name
      {"\xE2\x82"
       "ab",
       {0xE2, 0x82, 'a', 0}},  // a broken character is bytes
  };
  for (const Case& c : cases) EXPECT_EQ(MakeExtensionBlock(c.extension), c.block) << c.extension;
}

// What comes out of the block: UTF-8 text for the output's name, whatever the
// container holds.
TEST(ContainerFormatTest, StoredExtension) {
  struct Case {
    const char* why;
    Block block;
    const char* stored;
  };
  const Case cases[] = {
      {"plain", {'p', 'd', 'f', 0}, "pdf"},
      {"short", {'g', 'z', 0, 0}, "gz"},
      {"none", {0, 0, 0, 0}, ""},
      {"damage: a fourth byte is never used", {'a', 'b', 'c', 'd'}, "abc"},
      {"up to the first zero", {'a', 0, 'c', 'd'}, "a"},
      {"slash, C0 control and DEL", {'/', '\n', 0x7F, 0}, "___"},
      {"UTF-8 kept",
       {0xC3, 0xA9, 'a', 0},
       "\xC3\xA9"
       "a"},
      {"three-byte UTF-8 kept", {0xE2, 0x82, 0xAC, 0}, "\xE2\x82\xAC"},
      {"Windows-1252 accent", {'p', 0xE9, 0, 0}, "p\xC3\xA9"},
      {"Windows-1252 0x80 to 0x9F", {0x80, 0x8A, 0x9F, 0}, "\xE2\x82\xAC\xC5\xA0\xC5\xB8"},
      {"bytes Windows-1252 leaves undefined are C1 controls", {0x81, 0x8D, 0x9D, 0}, "___"},
      {"a C1 control written in UTF-8", {0xC2, 0x85, 'x', 0}, "_x"},
      {"a cut UTF-8 character is Windows-1252", {0xE2, 0x82, 0, 0}, "\xC3\xA2\xE2\x80\x9A"},
      {"a UTF-16 surrogate is not UTF-8", {0xED, 0xA0, 0x80, 0}, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"an overlong form is not UTF-8", {0xC0, 0xAF, 0, 0}, "\xC3\x80\xC2\xAF"},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredExtension(c.block), c.stored) << c.why;
}

// What encryption stores, decryption gives back: the stored part of any
// extension whose characters are safe in a name, whole UTF-8 characters only.
// A zero byte ends the extension as it ends the block.
TEST(ContainerFormatTest, StoredExtensionRestoresWhatTheBlockKept) {
  struct Case {
    std::string_view extension;
    const char* restored;
  };
  const Case cases[] = {
      {"txt", "txt"},
      {"docx", "doc"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"tar.gz", "tar"},
      {std::string_view("a\0b", 3), "a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredExtension(MakeExtensionBlock(c.extension)), c.restored) << c.extension;
  }
}

TEST(ContainerFormatTest, RestoredName) {
  EXPECT_EQ(RestoredName("out", "pdf"), "out.pdf");
  EXPECT_EQ(RestoredName("out.txt", "pdf"), "out.txt.pdf");
  EXPECT_EQ(RestoredName("Makefile", ""), "Makefile");
}

}  // namespace
}  // namespace varnoka

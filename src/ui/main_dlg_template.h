// SPDX-License-Identifier: Apache-2.0
// The main dialog's template: its size and every control with its text,
// position and size in dialog units, in tab order.
#pragma once

#include <array>
#include <string_view>

namespace varnoka::ui {

enum ControlId : int {
  kLoadPlainButton = 1000,
  kEncryptButton = 1001,
  kLoadContainerButton = 1002,
  kDecryptButton = 1003,
  kLoadKeyButton = 1004,
  kPlainPathBox = 1005,
  kSavedPathBox = 1006,
  kContainerPathBox = 1007,
  kRestoredPathBox = 1008,
  kKeyPathBox = 1009,
  kHelpButton = 1013,
  kExitButton = 1014,
  kEncryptLabel = 1016,
  kDecryptLabel = 1017,
  kAboutButton = 1018,
  kStatusLine = 1020,
};

enum class ControlKind {
  kPushButton,
  kPathBox,       // read-only, bordered, scrolls sideways
  kCentredLabel,  // centred both ways
  kLeftLabel,
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::string_view text;
  int x, y, cx, cy;
  // What a screen reader says of the control: the words shown, without the
  // runs of blanks that only place them. The status line has none, so that
  // its name is whatever it says at the moment.
  std::string_view accessibleName;
  std::string_view description;
};

inline constexpr std::string_view kMainDialogCaption = "Varnoka";
inline constexpr int kMainDialogWidth = 518;
inline constexpr int kMainDialogHeight = 309;
inline constexpr std::string_view kMainDialogFontFace = "Arial";
inline constexpr int kMainDialogFontTenths = 80;

// The inner runs of blanks in "Help" and "Exit" and the trailing blanks of
// the two labels are part of the texts.
inline constexpr std::array<ControlTemplate, 16> kMainDialogControls{{
    {kLoadPlainButton, ControlKind::kPushButton, "Load File to be Encrypted", 17, 115, 117, 17,
     "Load File to be Encrypted", "Choose the file to encrypt"},
    {kEncryptButton, ControlKind::kPushButton, "Encrypt the File", 18, 158, 116, 19,
     "Encrypt the File", "Encrypt the chosen file with the key image into an .ncr file"},
    {kLoadContainerButton, ControlKind::kPushButton, "Load Encrypted File", 385, 115, 117, 18,
     "Load Encrypted File", "Choose the .ncr file to decrypt"},
    {kDecryptButton, ControlKind::kPushButton, "Decrypt the File", 385, 158, 114, 18,
     "Decrypt the File", "Restore the file inside the chosen .ncr file with the key image"},
    {kLoadKeyButton, ControlKind::kPushButton, "Load Key Image", 196, 254, 131, 18,
     "Load Key Image", "Choose the picture that is the key"},
    {kPlainPathBox, ControlKind::kPathBox, "", 19, 97, 116, 14, "File to be encrypted",
     "Path of the file chosen for encryption"},
    {kSavedPathBox, ControlKind::kPathBox, "", 18, 141, 116, 14, "Encrypted file saved",
     "Path of the last .ncr file written"},
    {kContainerPathBox, ControlKind::kPathBox, "", 385, 98, 115, 14, "Encrypted file to decrypt",
     "Path of the .ncr file chosen for decryption"},
    {kRestoredPathBox, ControlKind::kPathBox, "", 385, 141, 114, 14, "Restored file",
     "Path of the last file restored from an .ncr file"},
    {kKeyPathBox, ControlKind::kPathBox, "", 195, 236, 131, 14, "Key image",
     "Path of the last picture loaded as the key image"},
    {kHelpButton, ControlKind::kPushButton, "Help        Help       Help  ", 18, 210, 118, 22,
     "Help", "Show the help"},
    {kExitButton, ControlKind::kPushButton, "Exit      Exit      Exit", 383, 207, 117, 23, "Exit",
     "End the program"},
    {kEncryptLabel, ControlKind::kCentredLabel, "ENCRYPT  ", 17, 81, 115, 13, "Encrypt",
     "Heading of the encryption side, on the left"},
    {kDecryptLabel, ControlKind::kCentredLabel, "DECRYPT ", 385, 81, 116, 14, "Decrypt",
     "Heading of the decryption side, on the right"},
    {kAboutButton, ControlKind::kPushButton, "About", 382, 255, 119, 17, "About",
     "Show the About box"},
    {kStatusLine, ControlKind::kLeftLabel, "Please Wait While your Data is Being Encrypted !", 17,
     283, 488, 21, "", "Status: what the program is doing or waiting for"},
}};

// The progress of a long run and its Cancel button share the status line's
// row, to the right of the longest status text.
inline constexpr int kProgressBarRect[4] = {360, 288, 80, 12};
inline constexpr int kCancelRunRect[4] = {445, 285, 60, 17};
// What a run's end has to say takes the whole row.
inline constexpr int kRunNoteRect[4] = {360, 285, 145, 17};

// The labels' and the status line's fonts, in tenths of a point.
inline constexpr std::string_view kLabelFontFace = "Times Roman";
inline constexpr int kLabelFontTenths = 190;
inline constexpr int kStatusFontTenths = 195;

}  // namespace varnoka::ui

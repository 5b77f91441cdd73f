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
};

inline constexpr std::string_view kMainDialogCaption = "Varnoka";
inline constexpr int kMainDialogWidth = 518;
inline constexpr int kMainDialogHeight = 309;
inline constexpr std::string_view kMainDialogFontFace = "Arial";
inline constexpr int kMainDialogFontTenths = 80;

// The inner runs of blanks in "Help" and "Exit" and the trailing blanks of
// the two labels are part of the texts.
inline constexpr std::array<ControlTemplate, 16> kMainDialogControls{{
    {kLoadPlainButton, ControlKind::kPushButton, "Load File to be Encrypted", 17, 115, 117, 17},
    {kEncryptButton, ControlKind::kPushButton, "Encrypt the File", 18, 158, 116, 19},
    {kLoadContainerButton, ControlKind::kPushButton, "Load Encrypted File", 385, 115, 117, 18},
    {kDecryptButton, ControlKind::kPushButton, "Decrypt the File", 385, 158, 114, 18},
    {kLoadKeyButton, ControlKind::kPushButton, "Load Key Image", 196, 254, 131, 18},
    {kPlainPathBox, ControlKind::kPathBox, "", 19, 97, 116, 14},
    {kSavedPathBox, ControlKind::kPathBox, "", 18, 141, 116, 14},
    {kContainerPathBox, ControlKind::kPathBox, "", 385, 98, 115, 14},
    {kRestoredPathBox, ControlKind::kPathBox, "", 385, 141, 114, 14},
    {kKeyPathBox, ControlKind::kPathBox, "", 195, 236, 131, 14},
    {kHelpButton, ControlKind::kPushButton, "Help        Help       Help  ", 18, 210, 118, 22},
    {kExitButton, ControlKind::kPushButton, "Exit      Exit      Exit", 383, 207, 117, 23},
    {kEncryptLabel, ControlKind::kCentredLabel, "ENCRYPT  ", 17, 81, 115, 13},
    {kDecryptLabel, ControlKind::kCentredLabel, "DECRYPT ", 385, 81, 116, 14},
    {kAboutButton, ControlKind::kPushButton, "About", 382, 255, 119, 17},
    {kStatusLine, ControlKind::kLeftLabel, "Please Wait While your Data is Being Encrypted !", 17,
     283, 488, 21},
}};

// The progress of a long run and its Cancel button share the status line's
// row, to the right of the longest status text.
inline constexpr int kProgressBarRect[4] = {360, 288, 80, 12};
inline constexpr int kCancelRunRect[4] = {445, 285, 60, 17};

// The labels' and the status line's fonts, in tenths of a point.
inline constexpr std::string_view kLabelFontFace = "Times Roman";
inline constexpr int kLabelFontTenths = 190;
inline constexpr int kStatusFontTenths = 195;

}  // namespace varnoka::ui

// SPDX-License-Identifier: Apache-2.0
// The five file dialogs of the main dialog, as data: what each one is titled,
// which files it offers and which extension it adds to a name typed without
// one.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace varnoka::ui {

enum class FileDialogRow {
  kKeyImage,       // Load Key Image
  kPlainFile,      // Load File to be Encrypted
  kSaveContainer,  // where the container goes
  kContainer,      // Load Encrypted File
  kSaveRestored,   // where the restored file goes
};

struct FileDialogForm {
  FileDialogRow row;
  bool save;  // a save dialog accepts a name that does not exist yet
  std::string_view title;
  // Pairs of display name and ";"-separated patterns, each ended by "|", the
  // list ended by one more "|".
  std::string_view filter;
  std::string_view defaultExtension;
};

const FileDialogForm& FileDialogFor(FileDialogRow row);

struct FilterEntry {
  QString name;
  QStringList patterns;  // empty when the entry names no pattern
};

// Splits the "name|pattern|...||" form into its entries.
std::vector<FilterEntry> ParseFilter(std::string_view filter);

// The toolkit's form, "name (pattern pattern)", one string an entry. The name
// part is kept whole, so a name that already shows its pattern stays as it is
// once the toolkit hides the pattern part.
QStringList ToolkitNameFilters(const std::vector<FilterEntry>& entries);

// The extensions the key image dialog offers as supported formats, without
// the "*.": the names a file is taken as a picture by.
QStringList KeyImageSuffixes();

// The extension a name typed without one receives while entry `selected` is
// chosen: that entry's own extension when its pattern names exactly one, such
// as "*.ncr", otherwise the dialog's default extension (which may be empty).
QString DefaultSuffixFor(const FileDialogForm& form, int selected);

// What a confirmed file dialog gives the commands: the full path and the
// file name's extension as a container stores it (ExtensionOfName: empty
// without one, and a name that starts with its only "." has none).
struct ChosenFile {
  std::string path;
  std::string extension;
};

}  // namespace varnoka::ui

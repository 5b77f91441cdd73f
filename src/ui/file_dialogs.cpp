// SPDX-License-Identifier: Apache-2.0
#include "ui/file_dialogs.h"

#include "ui/shell_texts.h"

namespace varnoka::ui {
namespace {

// The eleven formats first, as the dialog has always listed them; then the
// other names of pictures the decoders recognise by content, and every file.
constexpr std::string_view kKeyImageFilter =
    "All Supported Formats|*.jpg;*.bmp;*.png;*.tif;*.tga;*.gif;*.pcx;*.jp2;*.jpc;*.pnm;*.ras;"
    "*.jpeg;*.jpe;*.jfif;*.tiff;*.ppm;*.pgm;*.pbm;*.ico;*.wbmp;*.wmf;*.pgx;*.j2k;*.j2c|"
    "Jpeg (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png|"
    "Tagged Image File Format (*.tif)|*.tif|Targa (*.tga)|*.tga|GIF (*.gif)|*.gif|"
    "PCX (*.pcx)|*.pcx|JP2 (*.jp2)|*.jp2|JPC(*.jpc)|*.jpc|PNM (*.pnm)|*.pnm|RAS (*.ras)|*.ras|"
    "Other Image Files (jpeg, jpe, jfif, tiff, ppm, pgm, pbm, ico, wbmp, wmf, pgx, j2k, j2c)|"
    "*.jpeg;*.jpe;*.jfif;*.tiff;*.ppm;*.pgm;*.pbm;*.ico;*.wbmp;*.wmf;*.pgx;*.j2k;*.j2c|"
    "All Files (*)|*||";

constexpr FileDialogForm kDialogs[] = {
    {FileDialogRow::kKeyImage, false, " Open Key Image  ", kKeyImageFilter, "jpg"},
    {FileDialogRow::kPlainFile, false, " Open File Which Should Be Encrypted ",
     "All Files (*.*)|*.*||", ""},
    {FileDialogRow::kSaveContainer, true, " Save The Encrypted File At ",
     "Encryption Format (*.ncr)|*.ncr||", ""},
    {FileDialogRow::kContainer, false, " Open The Encrypted File To Extract The Message ",
     "Encrypted Files (*.ncr)|*.ncr||", ""},
    {FileDialogRow::kSaveRestored, true, " Save The Extracted File At ", "Proper Format||", ""},
};

}  // namespace

const FileDialogForm& FileDialogFor(FileDialogRow row) {
  return kDialogs[static_cast<int>(row)];
}

std::vector<FilterEntry> ParseFilter(std::string_view filter) {
  std::vector<FilterEntry> entries;
  const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  // The list ends at the first empty display name, which the closing "||"
  // always supplies.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    entries.push_back({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
  }
  return entries;
}

QStringList ToolkitNameFilters(const std::vector<FilterEntry>& entries) {
  QStringList filters;
  for (const FilterEntry& entry : entries) {
    QStringList patterns = entry.patterns;
    // "*.*" means every file where the filters were written; the toolkit
    // would take it literally and hide names without a dot, such as Makefile.
    for (QString& pattern : patterns) {
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    filters << entry.name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filters;
}

QStringList KeyImageSuffixes() {
  const std::vector<FilterEntry> entries =
      ParseFilter(FileDialogFor(FileDialogRow::kKeyImage).filter);
  QStringList suffixes;
  for (const QString& pattern : entries.front().patterns) {
    suffixes << pattern.mid(2);  // after "*."
  }
  return suffixes;
}

QString DefaultSuffixFor(const FileDialogForm& form, int selected) {
  const std::vector<FilterEntry> entries = ParseFilter(form.filter);
  if (selected >= 0 && selected < static_cast<int>(entries.size())) {
    const QStringList& patterns = entries[static_cast<size_t>(selected)].patterns;
    if (patterns.size() == 1 && patterns[0].startsWith(QLatin1String("*."))) {
      const QString extension = patterns[0].mid(2);
      if (!extension.isEmpty() && !extension.contains(QLatin1Char('*')) &&
          !extension.contains(QLatin1Char('?'))) {
        return extension;
      }
    }
  }
  return ToQString(form.defaultExtension);
}

}  // namespace varnoka::ui

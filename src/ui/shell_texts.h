// What the main dialog itself says, in the product's own words, and the
// small conversions between the engine's texts and the toolkit's strings.
// The blanks at either end are part of the texts.
#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace varnoka::ui {

namespace texts {

// Message boxes carry the program's name as their caption.
inline constexpr std::string_view kApplicationTitle = "varnoka";

inline constexpr std::string_view kSelectKeyImageStatus = "Please select some Key Image !";
inline constexpr std::string_view kSelectPlainFileStatus =
    "Please select some File to be Encrypted !";
inline constexpr std::string_view kSelectContainerStatus =
    "Please select some file to be Decrypted !";

inline constexpr std::string_view kPlainFileNotOpened = " File Could NOT be Opened For Encryption ";
inline constexpr std::string_view kContainerNotOpened = " File Could NOT be Opened For Decryption ";
inline constexpr std::string_view kSelectKeyImage = " Select Key Image ";
inline constexpr std::string_view kSelectFileToEncrypt = " Select Some File To Encrypt ";
inline constexpr std::string_view kSelectFileToDecrypt = " Select Some File To Decrypt ";

// The question before a restored file replaces an existing one; the save
// dialog asks the same about a container in these words.
inline constexpr std::string_view kReplaceQuestion =
    "%1 already exists.\nDo you want to replace it?";

// Shown once after a key image whose file ends early has loaded.
inline constexpr std::string_view kIncompleteKeyImage =
    "The key image file is incomplete: the missing part of the picture was filled in. "
    "This file works as a key as it is, but a complete copy of the picture would give a "
    "different key.";

inline constexpr std::string_view kAboutMenuEntry = "&About Varnoka...";
inline constexpr std::string_view kCancelRun = "Cancel";

// What a picture library says while loading: "<module> Warning" and
// "<module> Error".
inline constexpr std::string_view kLoadWarningTitle = "%1 Warning";
inline constexpr std::string_view kLoadErrorTitle = "%1 Error";

inline constexpr std::string_view kHelpFileName = "Varnoka_Help_2_1_Demo.chm";
inline constexpr std::string_view kBannerFileName = "Varnoka.jpg";

}  // namespace texts

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths cross between the engine (bytes as the file system takes them) and
// the toolkit (Unicode) in the file system's own encoding.
inline std::string ToEnginePath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}
inline QString FromEnginePath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace varnoka::ui

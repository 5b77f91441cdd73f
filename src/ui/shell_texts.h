// SPDX-License-Identifier: Apache-2.0
// What the main dialog itself says, in the product's own words, and the
// small conversions between the engine's texts and the toolkit's strings.
// The blanks at either end are part of the texts.
#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

#include "varnoka_version.h"

namespace varnoka::ui {

namespace texts {

// Message boxes carry the program's name as their caption, as the window
// shows it: the executable's lower-case name would be cut short in a narrow
// box.
inline constexpr std::string_view kApplicationTitle = "Varnoka";

inline constexpr std::string_view kWelcome =
    "Welcome to Varnoka Version " VARNOKA_VERSION_SHOWN " !";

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

// What the dialog says of a key image.
inline constexpr std::string_view kImageCannotBeLoaded = " The image can not be loaded ";
inline constexpr std::string_view kNotGoodRandomNumbers =
    " The Image is NOT producing Good Random Numbers ";
inline constexpr std::string_view kPoorQualityKey =
    " Very poor quality key generated Select some other Image";

// What the dialog says while the container drivers run and as they end.
inline constexpr std::string_view kSelectEncryptDestination =
    "Please select the destination path ! ";
inline constexpr std::string_view kEncrypting = "Please Wait while your file is being Encrypted !";
inline constexpr std::string_view kSelectDecryptDestination =
    "Select the destination path to Extract file !";
inline constexpr std::string_view kDecrypting = "Please Wait while the file is being Decrypted !";

inline constexpr std::string_view kProblemWithFileToEncrypt = " Problem With The File To Encrypt ";
inline constexpr std::string_view kFileCouldNotBeOpened = " File Could NOT be Opened ";
inline constexpr std::string_view kEncryptedFileSaved =
    " The Encrypted File Successfully Saved As : ";
// A write that failed part-way (disk full, I/O error) while a container was
// being written.
inline constexpr std::string_view kEncryptedFileNotWritten =
    " The Encrypted File Could NOT be Written ";
inline constexpr std::string_view kProblemWithFileToDecrypt = " Problem With The File To Decrypt ";
inline constexpr std::string_view kCorruptedOrInvalidKey =
    " Either The File is Corrupted Or Invalid Key ";
inline constexpr std::string_view kProblemInExtracting = " Problem In Extracting The File ";
inline constexpr std::string_view kFileExtracted = " File Successfully Extracted At : ";

// Under a failure's own text: the file and the reason ("Cannot create
// /home/a/out.ncr: Permission denied").
inline constexpr std::string_view kCannotOpen = "Cannot open %1: %2";
inline constexpr std::string_view kCannotRead = "Cannot read %1: %2";
inline constexpr std::string_view kCannotCreate = "Cannot create %1: %2";
inline constexpr std::string_view kCannotWrite = "Cannot write %1: %2";
// The file layer's own reasons; the system's come from its error number.
inline constexpr std::string_view kReasonNotRegularFile =
    "A folder or another kind of file has that name; only regular files are replaced";
inline constexpr std::string_view kReasonIsTheInput = "It is the file being read";
inline constexpr std::string_view kReasonIsTheKeyImage =
    "It is the key image in use, which is never replaced or written to";
inline constexpr std::string_view kReasonExists = "File exists";
inline constexpr std::string_view kReasonChanged = "It changed while being read";
inline constexpr std::string_view kReasonIsAnOperand = "It is also a file being read";
inline constexpr std::string_view kReasonUnknown = "Unknown error";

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
// Shown in the progress row for a while after a run was cancelled.
inline constexpr std::string_view kRunCancelled = "Cancelled \u2014 nothing was written";

// What a screen reader is told of the parts that have no text of their own.
inline constexpr std::string_view kPreviewName = "Key image preview";
inline constexpr std::string_view kPreviewEmpty = "No key image is in use";
inline constexpr std::string_view kPreviewShowsKey = "Shows the key image in use";
// Before the key's fingerprint (varnoka-cli key shows the same).
inline constexpr std::string_view kKeyFingerprint = "Key fingerprint: ";
inline constexpr std::string_view kCopyFingerprint = "Copy fingerprint";
inline constexpr std::string_view kProgressName = "Progress";
inline constexpr std::string_view kProgressDescription =
    "How far the key image analysis, encryption or decryption has got";
inline constexpr std::string_view kCancelRunDescription =
    "Stop the encryption or decryption; nothing is written";
inline constexpr std::string_view kRunNoteDescription = "How the last run ended";

// Asked when the program is to end while a file is being transformed.
inline constexpr std::string_view kStopEncryptionQuestion =
    "A file is being encrypted. Stop it and quit?";
inline constexpr std::string_view kStopDecryptionQuestion =
    "A file is being decrypted. Stop it and quit?";

// What a picture library says while loading: "<module> Warning" and
// "<module> Error".
inline constexpr std::string_view kLoadWarningTitle = "%1 Warning";
inline constexpr std::string_view kLoadErrorTitle = "%1 Error";

inline constexpr std::string_view kHelpFileName = "Varnoka_Help_2_1_Demo.chm";
inline constexpr std::string_view kHelpWindowTitle = "Varnoka Help";
inline constexpr std::string_view kHelpBrowserDescription = "How to use Varnoka";
inline constexpr std::string_view kBannerFileName = "Varnoka.jpg";
inline constexpr std::string_view kSharpBannerFileName = "Varnoka@2x.jpg";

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

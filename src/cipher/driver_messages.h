// What the container drivers say, in the product's own words. The blanks at
// either end are part of the texts.
#pragma once

#include <string_view>

namespace varnoka::messages {

inline constexpr std::string_view kWelcome = "Welcome to Varnoka Version 2.1 !";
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
inline constexpr std::string_view kProblemWithFileToDecrypt = " Problem With The File To Decrypt ";
inline constexpr std::string_view kCorruptedOrInvalidKey =
    " Either The File is Corrupted Or Invalid Key ";
inline constexpr std::string_view kProblemInExtracting = " Problem In Extracting The File ";
inline constexpr std::string_view kFileExtracted = " File Successfully Extracted At : ";
// A write that failed part-way (disk full, I/O error) while a container was
// being written.
inline constexpr std::string_view kEncryptedFileNotWritten =
    " The Encrypted File Could NOT be Written ";
inline constexpr std::string_view kPoorQualityKey =
    " Very poor quality key generated Select some other Image";

}  // namespace varnoka::messages

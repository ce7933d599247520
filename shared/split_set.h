// The split set on disk: split file names, checksum, restore information file (NAME.tcm), password
// file (NAME.pwd) and the protected password form. Pure functions over texts and bytes; the
// callers open and write the files.
#pragma once

#include "shared/cipher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendra {

// XOR of the little-endian 32-bit words, a 1-3 byte tail XORed in as a big-endian number.
// Start with 0 per split file and carry the value across chunks (all but the last a multiple of 4).
uint32_t SplitChecksum(const uint8_t* bytes, size_t length, uint32_t start);

// "%s%s.%03d": folder (with its trailing backslash), set name, piece number.
std::wstring PieceFileName(const std::wstring& folder, const std::wstring& name, int32_t number);

// Compares two file names as the platform's file system does (the restore tool: ordinal, ignoring case).
using SameFileName = bool (*)(const std::wstring& a, const std::wstring& b);

// The split-file number of a file name of the set: the name without its last extension is the set
// name and the extension starts with a decimal number other than 0 (NAME.7x is 7); 0 otherwise.
int64_t PieceNumber(const std::wstring& fileName, const std::wstring& setName, SameFileName sameName);

// Whether fileName is a recovery file of a set of this name as PAR2 tools name them: NAME.par2 or
// NAME.volA+B.par2 (A and B decimal, the letters in any case).
bool IsRecoveryFileName(const std::wstring& fileName, const std::wstring& setName, SameFileName sameName);

// A split file found beside a set: its number, full path and whatever the caller needs to find it again.
struct NumberedPiece {
    int64_t number = 0;
    std::wstring path;
    size_t tag = 0;
};

// Joining order: by number, pieces with the same number by their full paths.
void OrderPieces(std::vector<NumberedPiece>& pieces);

// Restore information file lines, ASCII with CR LF: "%d" and "%03d %08x %I64d".
std::string InfoHeaderText(int32_t count);
std::string InfoLineText(int32_t number, uint32_t checksum, int64_t size);

struct InfoEntry {
    int32_t number = 0;
    uint32_t checksum = 0;
    int64_t size = 0;
};

struct InfoFileContent {
    bool valid = false;
    std::vector<InfoEntry> entries;  // file order; empty when not valid
};

// Reads the restore information file's bytes as the restore tool checks them.
InfoFileContent ParseInfoFile(std::string_view bytes);

// Check text of the password file: hexadecimal of the set name's padded UTF-16LE bytes, encrypted
// with Camellia-256 under the key text. Schedules and releases the Camellia key.
std::string PasswordCheckText(const std::wstring& name, const std::string& keyText);

// The three CR LF lines of NAME.pwd: kind, check text, source size.
std::string PasswordFileText(CipherKind kind, const std::string& checkText, int64_t sourceSize);

struct PasswordFileContent {
    CipherKind kind = CipherKind::Auto;
    std::string checkText;  // the hexadecimal line as it stands (without its line end)
    int64_t totalSize = 0;
};

// Reads NAME.pwd's bytes; missing lines and numbers read as empty and 0.
PasswordFileContent ParsePasswordFile(std::string_view bytes);

// Decrypts the check text with Camellia-256 under the key text: the UTF-16 text up to the first
// zero character. Schedules and releases the Camellia key.
std::wstring DecryptCheckText(const std::string& checkText, const std::string& keyText);

// Recognises a successful decryption of the protected password form.
inline constexpr std::wstring_view kPasswordMarker = L"QNDRPW";

// Protected password form (hand-over file Quendra.pwd, stored password StrPwd): upper-case hex
// of Camellia-256 over marker + password. The key text is the computer name cut to 16 characters
// in the ANSI code page, made by the caller. Both schedule and release the Camellia key.
std::wstring ProtectPassword(const std::wstring& password, const std::string& keyText);
// The password, or empty when the decryption does not start with the marker.
std::wstring UnprotectPassword(const std::wstring& hexText, const std::string& keyText);

}  // namespace quendra

#include "restore/command_line.h"

#include <array>
#include <cstdint>
#include <cwctype>
#include <vector>

#include "shared/cipher.h"
#include "shared/format.h"
#include "shared/set_rules.h"

namespace quendra::restore {

namespace {

constexpr size_t kMaxFields = 16;
constexpr size_t kPasswordBytes = 16;

using Block = std::array<uint8_t, kPasswordBytes>;

// The command-line password is one Camellia block under the set name; the key is scheduled for this
// use alone, so a cached key text of another use must not stand in for it.
Block TransformBlock(Block block, const std::string& setNameAnsi, bool encrypt) {
    CamelliaRelease();
    CamelliaKeyTable table;
    CamelliaSetKey(table, setNameAnsi, 256);
    if (encrypt) {
        CamelliaEncryptBlock(table, block.data(), block.data());
    } else {
        CamelliaDecryptBlock(table, block.data(), block.data());
    }
    CamelliaRelease();
    return block;
}

bool* FlagOfLetter(RestoreJob& job, wchar_t letter) {
    switch (letter) {
        case L'd':
            return &job.showProgress;
        case L'e':
            return &job.openFolder;
        case L'f':
            return &job.checkFreeSpace;
        case L'l':
            return &job.writeLog;
        case L'm':
            return &job.showMessages;
        case L'r':
            return &job.deletePieces;
        case L's':
            return &job.checkSums;
        case L'v':
            return &job.verifyAfter;
        case L'w':
            return &job.checkWriteAccess;
        default:
            return nullptr;
    }
}

// The password ends at the first tab, line feed or carriage return. It is kept whole, so that the
// check compares all of it; one byte more than the check covers is enough to refuse a longer one.
constexpr size_t kPasswordFileBytes = kCheckedKeyTextBytes + 1;

std::string PasswordFromFileStart(const std::string& bytes) {
    std::string password = bytes.substr(0, kPasswordFileBytes);
    const size_t end = password.find_first_of(std::string("\t\n\r\0", 4));
    if (end != std::string::npos) password.resize(end);
    return password;
}

}  // namespace

std::wstring EncodeCommandLinePassword(const std::string& password, const std::string& setNameAnsi) {
    Block block{};
    for (size_t i = 0; i < password.size() && i < block.size(); ++i) block[i] = static_cast<uint8_t>(password[i]);
    block = TransformBlock(block, setNameAnsi, true);
    const std::string hex = HexEncode(block.data(), block.size());
    return std::wstring(hex.begin(), hex.end());
}

std::string DecodeCommandLinePassword(const std::wstring& text, const std::string& setNameAnsi) {
    // Missing digits of a short text count as zero bytes; only the 32-digit form is ever written.
    const std::vector<uint8_t> bytes = HexDecode(std::wstring_view(text).substr(0, 2 * kPasswordBytes));
    Block block{};
    for (size_t i = 0; i < bytes.size() && i < block.size(); ++i) block[i] = bytes[i];
    block = TransformBlock(block, setNameAnsi, false);
    std::string password(block.begin(), block.end());
    if (const size_t zero = password.find('\0'); zero != std::string::npos) password.resize(zero);
    return password;
}

void ParseRestoreCommandLine(const std::wstring& commandLine, RestoreJob& job, const FileStartReader& readFile) {
    const std::vector<std::wstring> fields = SplitFields(commandLine, L' ', L'"', kMaxFields);
    auto nextField = [&](size_t& i) { return ++i < fields.size() ? fields[i] : std::wstring(); };

    for (size_t i = 0; i < fields.size(); ++i) {
        const std::wstring& field = fields[i];
        if (field.size() < 2 || field[0] != L'-') continue;
        const wchar_t letter = static_cast<wchar_t>(std::towlower(field[1]));
        if (bool* flag = FlagOfLetter(job, letter)) {
            *flag = true;
            job.commandLineMode = true;
        } else if (letter == L'o') {
            SetOutputFolder(job, nextField(i));
            job.commandLineMode = true;
        } else if (letter == L'p') {
            job.password.clear();
            const std::wstring value = nextField(i);
            if (field.size() == 2) {
                job.password = DecodeCommandLinePassword(value, job.setNameAnsi);
            } else if (std::towlower(field[2]) == L'f' && readFile) {
                if (const auto bytes = readFile(value, kPasswordFileBytes)) job.password = PasswordFromFileStart(*bytes);
            }
            job.commandLineMode = true;
        }
    }
}

std::wstring BuildRestoreCommandLine(const RestoreJob& job) {
    std::wstring options;
    if (job.checkFreeSpace) options += L"-f ";
    if (job.verifyAfter) options += L"-v ";
    if (job.checkSums) options += L"-s ";
    if (job.deletePieces) options += L"-r ";
    if (job.openFolder) options += L"-e ";
    if (job.showProgress) options += L"-d ";
    if (job.showMessages) options += L"-m ";
    if (!job.password.empty()) {
        options += L"-p \"" + EncodeCommandLinePassword(job.password, job.setNameAnsi) + L"\" ";
    }
    if (job.writeLog) options += L"-l ";
    return L"\"" + job.programPath + L"\" " + options + L" -o \"" + job.outputFolder + L"\"";
}

}  // namespace quendra::restore

/*
 * Builds split sets on disk for the restore tests, runs the tool copied beside them and reads back
 * its log and file times. MakeSplitSet cuts the data into pieces, passes each through StoredPiece
 * and collects the information lines from the bytes as stored, then adds the password file,
 * information file and program. Paths are formed by plain concatenation, so a folder must end in a
 * backslash.
 */
#include "restore/tests/set_maker.h"

#include <algorithm>

#include "restore/command_line.h"
#include "shared/codepage.h"
#include "shared/handle.h"
#include "shared/set_rules.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {

using namespace quendra::test;

namespace {

std::vector<uint8_t> StoredPiece(const SetSpec& spec, SplitDataKeys& keys, size_t offset, size_t length) {
    if (!spec.cipher) return {spec.data.begin() + offset, spec.data.begin() + offset + length};
    std::vector<uint8_t> stored;
    // Starts at 0 for each piece and is handed to the call for each chunk of that piece.
    int alternation = 0;
    const int unit = CipherUnitBytes(*spec.cipher);
    for (size_t done = 0; done < length;) {
        const size_t chunk = std::min<size_t>(spec.chunkSize, length - done);
        // Rounds up to whole cipher units: with a unit of 16, a chunk of 1000 bytes needs 1008.
        // The last chunk of a piece may be short, and the zero-filled buffer supplies its padding.
        const size_t padded = (chunk + unit - 1) / unit * unit;
        std::vector<uint8_t> buffer(padded + kAutoChunk, 0);
        std::copy_n(spec.data.begin() + offset + done, chunk, buffer.begin());
        const int32_t n = EncryptBuffer(buffer.data(), static_cast<int32_t>(chunk), *spec.cipher, keys, alternation);
        // The length returned by the encryption counts here, not the chunk's, so a stored piece
        // can be longer than its plain data.
        stored.insert(stored.end(), buffer.begin(), buffer.begin() + n);
        done += chunk;
    }
    return stored;
}

void WriteText(const std::wstring& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int MakeSplitSet(const std::wstring& folder, const SetSpec& spec) {
    SplitDataKeys keys;
    if (spec.cipher) {
        CamelliaRelease();
        BlowfishRelease();
        // Both ciphers are keyed whichever one the set uses, because EncryptBuffer receives the
        // keys together.
        CamelliaSetKey(keys.camellia, spec.password, 256);
        BlowfishSetKey(keys.blowfish, spec.password);
    }
    const size_t total = spec.data.size();
    // Rounds up, so 200000 bytes in pieces of 64000 make 4, the last holding 8000. Empty data
    // makes no piece; the piece size must not be 0.
    const int count = static_cast<int>((total + spec.pieceSize - 1) / spec.pieceSize);
    std::string info = InfoHeaderText(count);
    for (int k = 1; k <= count; ++k) {
        const size_t offset = static_cast<size_t>(k - 1) * spec.pieceSize;
        const size_t length = std::min<size_t>(spec.pieceSize, total - offset);
        const std::vector<uint8_t> stored = StoredPiece(spec, keys, offset, length);
        const std::wstring path = PieceFileName(folder, spec.name, k);
        WriteBytes(path, stored);
        // File times count 100 ns steps, so each piece is one second younger than the one before,
        // which lets a test tell whose time was taken over. Set after the write, which would
        // otherwise change it.
        SetWriteTime(path, kPieceWriteTime + static_cast<uint64_t>(k) * 10000000);
        info += InfoLineText(k, SplitChecksum(stored.data(), stored.size(), 0), static_cast<int64_t>(stored.size()));
    }
    if (spec.cipher) {
        CamelliaRelease();
        BlowfishRelease();
        const std::string check = PasswordCheckText(spec.name, spec.password);
        // Records the plain size, which the padded pieces no longer show.
        WriteText(folder + spec.name + L".pwd", PasswordFileText(*spec.cipher, check, static_cast<int64_t>(total)));
    }
    if (spec.infoFile) WriteText(folder + spec.name + L".tcm", info);
    if (spec.testBuild) {
        InstallTestBuild(folder, spec.name);
    } else {
        CopyFileW((ProgramFolder() + L"QuendraJoint.exe").c_str(), (folder + spec.name + L".exe").c_str(), FALSE);
    }
    return count;
}

std::wstring InstallTestBuild(const std::wstring& folder, const std::wstring& name) {
    const std::wstring program = folder + name + L".exe";
    // FALSE lets the copy replace a NAME.exe already in the folder.
    CopyFileW((TestBuildFolder() + L"QuendraJoint.exe").c_str(), program.c_str(), FALSE);
    return program;
}

std::wstring EncodedPassword(const SetSpec& spec) {
    return EncodeCommandLinePassword(spec.password, WideToAnsi(spec.name).value_or(std::string()));
}

DWORD RunRestoreTool(const std::wstring& folder, const std::wstring& name, const std::wstring& arguments,
                     DWORD timeoutMs) {
    return RunProgram(folder + name + L".exe", arguments, folder, timeoutMs);
}

std::vector<std::wstring> LogLines(const std::wstring& logPath) {
    return SplitLines(ReadAnsiText(logPath));
}

bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& prefix) {
    // Matches only at the start of a line, so callers can leave off an ending that varies.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; });
}

uint64_t WriteTimeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A result of 0 means the attributes could not be read.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void SetWriteTime(const std::wstring& path, uint64_t time) {
    FileHandle file(
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return;
    FILETIME written{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    // The null arguments leave the creation and access times as they are.
    SetFileTime(file.Get(), nullptr, nullptr, &written);
}

}  // namespace quendra::restore::test

// The checks of a split set before anything is written: password file, split files, restore
// information file, and the file system of the output folder.
#include <windows.h>

#include <algorithm>

#include "restore/restore_procedure.h"
#include "restore/text_files.h"
#include "shared/codepage.h"
#include "shared/digest_list.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/path_text.h"
#include "shared/set_rules.h"
#include "shared/volume.h"

namespace quendra::restore {

namespace {

// Three lines of at most 1023 bytes each is all the password file's reader ever looks at.
constexpr size_t kPasswordFileBytes = 3 * 1024;
// Far above the information file of any set the runner can write (a line per split file).
constexpr size_t kInfoFileBytes = 256u * 1024 * 1024;
// The same for the digests: a line of at most a few hundred bytes per split file.
constexpr size_t kDigestListBytes = 256u * 1024 * 1024;

// Names as the runner writes them, or in the ANSI code page as a tool of this machine may have.
std::optional<std::wstring> DecodeListName(std::string_view bytes) {
    // The system's conversion puts U+FFFD where the bytes are not UTF-8 instead of failing.
    const std::optional<std::wstring> name = Utf8ToWide(bytes);
    if (name && (name->find(L'\xFFFD') == std::wstring::npos || bytes.find("\xEF\xBF\xBD") != std::string_view::npos)) {
        return name;
    }
    return AnsiToWide(bytes);
}

}  // namespace

int64_t PieceNumber(const std::wstring& fileName, const std::wstring& setName) {
    return quendra::PieceNumber(fileName, setName, SameFileNameIgnoringCase);
}

std::optional<std::wstring> ReadPasswordFile(RestoreJob& job) {
    const std::optional<std::string> bytes = ReadFileStart(job.passwordPath, kPasswordFileBytes);
    if (!bytes) return std::nullopt;
    const PasswordFileContent content = ParsePasswordFile(*bytes);
    const PasswordFileFacts facts = ReadPasswordFileFacts(*bytes);
    job.passwordFileSound = facts.Sound();
    job.cipherKind = facts.kind.value_or(CipherKind::Auto);
    job.totalSize = facts.totalSize.value_or(0);
    return DecryptCheckText(content.checkText, job.password);
}

bool FindPieces(const RestoreJob& job, std::vector<FileEntry>& pieces) {
    std::vector<FileEntry> entries;
    if (!EnumerateEntries(job.programFolder, job.setName + L".*", entries, false, false, false) && job.rebuiltFolder.empty()) {
        return false;
    }
    if (!job.rebuiltFolder.empty()) {
        std::vector<FileEntry> rebuilt;
        EnumerateEntries(job.rebuiltFolder, job.setName + L".*", rebuilt, false, false, false);
        std::erase_if(entries, [&](const FileEntry& entry) {
            return std::any_of(rebuilt.begin(), rebuilt.end(), [&](const FileEntry& other) {
                return SameFileNameIgnoringCase(LastComponent(other.path), LastComponent(entry.path));
            });
        });
        entries.insert(entries.end(), rebuilt.begin(), rebuilt.end());
    }

    std::vector<NumberedPiece> numbered;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int64_t number = PieceNumber(LastComponent(entries[i].path), job.setName);
        if (number > 0) numbered.push_back({number, entries[i].path, i});
    }
    OrderPieces(numbered);
    for (const NumberedPiece& piece : numbered) pieces.push_back(std::move(entries[piece.tag]));
    return !numbered.empty();
}

bool SumPieceSizes(const std::vector<FileEntry>& pieces, int64_t& total) {
    int64_t sum = 0;
    for (const FileEntry& piece : pieces) {
        if (piece.size == -1) return false;
        sum += piece.size;
    }
    total = sum;
    return true;
}

bool CheckFormat(RestoreJob& job, HWND owner, bool showMessage) {
    job.fileSystemName.clear();
    // A UNC folder has no drive part; the folder itself then names the volume.
    const std::wstring drive = DrivePart(job.outputFolder);
    const VolumeFileSystem fileSystem = QueryVolumeFileSystem(drive.empty() ? job.outputFolder : drive);
    if (!fileSystem.known) return false;
    job.fileSystemName = fileSystem.Name();
    if (fileSystem.IsFat() && job.totalSize > kFatFileLimit) {
        if (showMessage) {
            RestoreMessage(
                owner,
                L"出力先のドライブが[FAT形式]でフォーマットされているため、4GBを超えるファイルは復元できません",
                MB_OK | MB_ICONINFORMATION);
        }
        return false;
    }
    return true;
}

InfoFileResult ReadInfoFile(const RestoreJob& job, std::vector<InfoEntry>* entries) {
    const std::optional<std::string> bytes = ReadFileStart(job.infoPath, kInfoFileBytes);
    if (!bytes) return InfoFileResult::Unreadable;
    InfoFileContent content = ParseInfoFile(*bytes);
    if (!content.valid) return InfoFileResult::Invalid;
    if (entries) *entries = std::move(content.entries);
    return InfoFileResult::Valid;
}

std::optional<DigestMatch> ReadDigestList(const RestoreJob& job, const std::vector<FileEntry>& pieces) {
    const std::optional<std::string> bytes = ReadFileStart(job.digestListPath, kDigestListBytes);
    if (!bytes) return std::nullopt;
    std::vector<std::wstring> names;
    for (const FileEntry& piece : pieces) names.push_back(LastComponent(piece.path));
    return MatchDigestList(ParseDigestList(*bytes), job.setName, names, DecodeListName, SameFileNameIgnoringCase);
}

}  // namespace quendra::restore

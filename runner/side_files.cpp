/*
 * Writes the small files that accompany a split set and copies the restore tool beside it. Texts
 * are built by shared helpers and written through RunnerFile, whose FileError most functions turn
 * into false and a text. The restore information is the exception: it stays open between
 * WriteInfoHeader and Close, and WriteInfoLine lets the error through to its caller.
 */
#include "runner/side_files.h"

#include "runner/file_error.h"
#include "shared/codepage.h"
#include "shared/digest_list.h"
#include "shared/error_text.h"
#include "shared/files.h"
#include "shared/split_set.h"

namespace quendra::runner {

namespace {

// The length is passed as 32 bits, so a text must stay below 2 GB.
void WriteText(RunnerFile& file, const std::string& text) {
    file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

// A side file written whole at once (replacing one, not shared); false with the system's text.
bool WriteWholeFile(const std::wstring& path, const std::string& text, std::wstring* error) {
    RunnerFile file;
    if (!file.Open(path, RunnerFile::Access::CreateExclusive, error)) return false;
    try {
        WriteText(file, text);
        // Closing inside the try makes a failing close count as a failed write.
        file.Close();
    } catch (const FileError& failure) {
        if (error != nullptr) *error = failure.Description();
        return false;
    }
    return true;
}

}  // namespace

bool InfoFile::WriteInfoHeader(const std::wstring& path, std::int32_t count, std::wstring* error) {
    if (!file_.Open(path, RunnerFile::Access::CreateExclusive, error)) return false;
    try {
        WriteText(file_, InfoHeaderText(count));
    } catch (const FileError& failure) {
        if (error != nullptr) *error = failure.Description();
        file_.Discard();
        return false;
    }
    return true;
}

// Needs a successful WriteInfoHeader first, which leaves the file open for these lines.
void InfoFile::WriteInfoLine(std::int32_t number, std::uint32_t checksum, std::int64_t size) {
    WriteText(file_, InfoLineText(number, checksum, size));
}

void InfoFile::Close() {
    try {
        file_.Close();
    } catch (const FileError&) {
        // The lines were written; a failing close leaves nothing to report that the restore tool
        // would not find itself.
    }
}

bool WriteDigestList(const std::wstring& path, const std::wstring& fileName, const Sha256Digest& sourceDigest,
                     const std::vector<std::pair<std::wstring, Sha256Digest>>& pieces, std::wstring* error) {
    // The whole list is built in memory before the file is opened, so running out of memory here
    // leaves an existing list untouched.
    std::string text = DigestListLine(sourceDigest, WideToUtf8(fileName));
    for (const auto& [name, digest] : pieces) text += DigestListLine(digest, WideToUtf8(name));
    return WriteWholeFile(path, text, error);
}

// cipherKind is cast without a check, so the caller must pass a valid CipherKind value.
bool WritePasswordFile(const std::wstring& path, std::int32_t cipherKind, const std::wstring& fileName,
                       const std::wstring& password, std::int64_t sourceSize, std::wstring* error) {
    const std::string keyText = WideToAnsi(password).value_or(std::string());
    const std::string text =
        PasswordFileText(static_cast<CipherKind>(cipherKind), PasswordCheckText(fileName, keyText), sourceSize);
    return WriteWholeFile(path, text, error);
}

ToolCopy CopyRestoreTool(const std::wstring& runnerFolder, const std::wstring& folder, const std::wstring& name,
                         std::wstring* copyPath) {
    const std::wstring tool = runnerFolder + kRestoreToolName;
    if (!PathExists(tool)) return ToolCopy::Missing;
    *copyPath = folder + name + L".exe";
    return CopyFileReplacing(tool, *copyPath, true) ? ToolCopy::Copied : ToolCopy::Failed;
}

}  // namespace quendra::runner

/*
 * Reads the restore tool's text files up to a size limit and writes its log, one converted record
 * at a time through a single handle held by RestoreLog. Two helpers format the local time and byte
 * sizes as text.
 */
#include "restore/text_files.h"

#include <windows.h>

#include "shared/codepage.h"
#include "shared/format.h"
#include "shared/path_text.h"

namespace quendra::restore {

std::optional<std::string> ReadFileStart(const std::wstring& path, size_t maxBytes) {
    FileHandle file(CreateFileW(ToLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string bytes;
    char chunk[64 * 1024];
    // A limit of 100000 takes two reads on a longer file, 65536 bytes and then 34464. A shorter
    // file ends the loop at the read that yields nothing, while a failed read discards what was
    // already collected.
    while (bytes.size() < maxBytes) {
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof(chunk), maxBytes - bytes.size()));
        DWORD got = 0;
        if (!ReadFile(file.Get(), chunk, wanted, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    return bytes;
}

bool RestoreLog::Create(const std::wstring& path) {
    file_.Attach(CreateFileW(ToLongPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_.Valid();
}

void RestoreLog::Record(const std::wstring& item, const std::wstring& content) {
    if (!file_) return;
    // Text that WideToAnsi cannot convert becomes an empty string, so that record adds no bytes
    // and the log stays usable for the next one.
    const std::string bytes = WideToAnsi(L"\"" + item + L"\",\"" + content + L"\"\r\n").value_or(std::string());
    DWORD written = 0;
    WriteFile(file_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring LocalTimeText() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return TimeStampText(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

std::wstring SizeWithBytesText(int64_t size) {
    return SizeText(size) + L" (" + GroupedNumber(size) + L" Byte)";
}

}  // namespace quendra::restore

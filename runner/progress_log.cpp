#include "runner/progress_log.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "shared/codepage.h"
#include "shared/files.h"

namespace quendra::runner {

namespace {

// A log is read as a text file, so a lone line feed inside a text ends its line the same way.
std::wstring WithLineEnds(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) result += L'\r';
        result += text[i];
    }
    return result;
}

}  // namespace

std::string LogText(std::span<const ProgressRow> rows) {
    std::string text;
    for (const ProgressRow& row : rows) {
        const std::wstring line = L"\"" + row.item + L"\",\"" + row.content + L"\"\n";
        // The system's default character stands in for what the code page cannot hold.
        text += WideToAnsi(WithLineEnds(line)).value_or(std::string());
    }
    return text;
}

bool WriteLogFile(const std::wstring& path, std::span<const ProgressRow> rows) {
    FileHandle file = OpenFileMode(path, kModeCreate, false);
    if (!file) return false;
    const std::string text = LogText(rows);
    size_t written = 0;
    while (written < text.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - written, INT_MAX));
        DWORD done = 0;
        if (!WriteFile(file.Get(), text.data() + written, chunk, &done, nullptr) || done == 0) return false;
        written += done;
    }
    return true;
}

}  // namespace quendra::runner

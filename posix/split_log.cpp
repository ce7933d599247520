/*
 * Turns the rows of a split into the log's bytes, and times and sizes into display text; lines are
 * joined as wide text and encoded last.
 */
#include "posix/split_log.h"

#include <ctime>

#include "posix/text_codes.h"
#include "shared/format.h"

namespace quendra::posix {

std::string SplitLogText(const std::vector<SplitRow>& rows) {
    std::wstring text;
    for (const SplitRow& row : rows) text += L"\"" + row.item + L"\",\"" + row.content + L"\"\n";
    std::wstring crLf;
    for (const wchar_t c : text) {
        if (c == L'\n') crLf += L'\r';
        crLf += c;
    }
    return EncodeCodePage(crLf, "CP932");
}

std::wstring LocalTimeStampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // localtime_r counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    return TimeStampText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec);
}

std::wstring SizeWithBytes(int64_t size) {
    return SizeText(size) + L" (" + GroupedNumber(size) + L" Byte)";
}

}  // namespace quendra::posix

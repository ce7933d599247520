/*
 * Works out which files a finished split must have left and compares them with what the caller's
 * functions report. The log is checked first, then either the plain copy or the pieces in order,
 * then the restore information and the password file. The first mismatch ends the check and is
 * returned as a short text with its path, and an empty text means that nothing is missing.
 */
#include "main/watch/set_check.h"

#include <algorithm>
#include <vector>

#include "shared/set_rules.h"
#include "shared/split_set.h"

namespace quendra::watch {

namespace {

constexpr std::int64_t kMegabyte = 1048576;

// The last line of a text that is not empty.
std::wstring LastLine(const std::wstring& text) {
    // Trailing line breaks are skipped first, so "a\r\nb\r\n" gives "b". A text of line breaks
    // alone gives an empty line, which fails the log check.
    const size_t end = text.find_last_not_of(L"\r\n");
    if (end == std::wstring::npos) return {};
    const size_t newline = text.find_last_of(L'\n', end);
    const size_t start = newline == std::wstring::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}

std::int64_t Stored(std::int64_t plain, int unit) {
    // Rounds up to a full cipher unit: with unit 16, 1000 bytes are stored as 1008 and 512 stay
    // 512.
    return unit > 0 ? (plain + unit - 1) / unit * unit : plain;
}

std::wstring Shortfall(const SetRules& rules, std::int64_t pieceBytes, const std::wstring& folder,
                       const std::wstring& name, std::int64_t sourceSize, const SetFiles& files) {
    // A small source copied whole has no pieces and no restore information, so the check ends
    // here. With a cipher the set is checked as pieces even if one would do.
    if (rules.cipherUnit == 0 && rules.copySmall && sourceSize <= pieceBytes) {
        const std::wstring copy = folder + name;
        if (files.size(copy) != sourceSize) return L"copy " + copy;
        return {};
    }
    // The remainder adds a last, shorter piece: 2500 bytes in pieces of 1000 give 1000, 1000 and
    // 500. An empty source gives no pieces.
    const std::int64_t count = sourceSize / pieceBytes + (sourceSize % pieceBytes != 0 ? 1 : 0);
    std::vector<std::int64_t> sizes;
    for (std::int64_t k = 0; k < count; ++k) {
        sizes.push_back(Stored(std::min(pieceBytes, sourceSize - k * pieceBytes), rules.cipherUnit));
        const std::wstring piece = PieceFileName(folder, name, static_cast<int32_t>(k + 1));
        if (files.size(piece) != sizes.back()) return L"piece " + piece;
    }
    if (rules.restoreInfo) {
        // Written line by line as the pieces are: a run that ended early leaves fewer lines than its count.
        const std::wstring info = folder + name + L".tcm";
        const auto bytes = files.bytes(info);
        const InfoFileContent content = bytes ? ParseInfoFile(*bytes) : InfoFileContent{};
        // The counts are compared before the sizes, which keeps the loop's index within both
        // lists.
        bool whole = content.valid && content.entries.size() == sizes.size();
        for (size_t i = 0; whole && i < sizes.size(); ++i) whole = content.entries[i].size == sizes[i];
        if (!whole) return L"info " + info;
    }
    const std::wstring password = folder + name + L".pwd";
    if (rules.cipherUnit > 0 && files.size(password) < 0) return L"password " + password;
    return {};
}

}  // namespace

std::wstring SetShortfall(const SetRules& rules, const std::wstring& folder, const std::wstring& name,
                          std::int64_t sourceSize, const SetFiles& files) {
    if (rules.splitBytes <= 0 || sourceSize < 0) return L"size";
    if (rules.log) {
        const std::wstring log = folder + name + L".log";
        const auto text = files.ansiText(log);
        // Only the start of the closing row is compared, so the text after it may vary. An earlier
        // closing row does not count if other lines follow.
        if (!text || LastLine(*text).rfind(L"\"分割終了\",\"正常 ", 0) != 0) return L"log " + log;
    }
    // A FAT destination has the runner cap pieces of 4096 MB or more: either size is the run's.
    const std::wstring asked = Shortfall(rules, rules.splitBytes, folder, name, sourceSize, files);
    // The second size is tried only from 4294967296 bytes up. If that fails as well, the shortfall
    // for the requested size is the one reported.
    if (!asked.empty() && rules.splitBytes >= 4096 * kMegabyte &&
        Shortfall(rules, kFatFileLimit, folder, name, sourceSize, files).empty())
        return {};
    return asked;
}

}  // namespace quendra::watch

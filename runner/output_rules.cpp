/*
 * Computes how many pieces a split gives, lowers sizes for a FAT or network destination, and
 * judges files found beside the destination. The functions share no state and work from the values
 * passed in, so the caller gathers sizes, times and names first and acts on the results itself.
 */
#include "runner/output_rules.h"

#include <algorithm>
#include <cwctype>
#include <limits>

namespace quendra::runner {

namespace {

constexpr std::int64_t kFatCapThreshold = 4096LL * 1048576;
constexpr std::int32_t kNetworkBufferMB = 4;

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// The length test comes first: with a text shorter than the tail the unsigned subtraction would
// wrap.
bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::int32_t PieceCount(std::int64_t sourceSize, std::int64_t splitSize) {
    if (sourceSize <= 0 || splitSize <= 0) return 0;
    // Counting the remainder as one more piece avoids a rounding sum that could overflow: 10 bytes
    // in pieces of 4 give 2 + 1 = 3, 8 bytes give 2.
    return static_cast<std::int32_t>(sourceSize / splitSize + (sourceSize % splitSize != 0 ? 1 : 0));
}

Adjustment FatSplitSize(std::int64_t splitSize, bool encrypt) {
    if (splitSize < kFatCapThreshold) return {splitSize, false};
    // Exactly 4 GiB is lowered without a warning, by 1 byte or, encrypted, by 1024; only a larger
    // size warns.
    return {encrypt ? kFatEncryptedSplitCap : kFatSplitCap, splitSize > kFatCapThreshold};
}

Adjustment NetworkBufferMB(std::int32_t bufferMB, bool network) {
    if (!network || bufferMB <= kNetworkBufferMB) return {bufferMB, false};
    return {kNetworkBufferMB, true};
}

bool IsIdenticalSetOf(const std::wstring& sourcePath, std::int64_t sourceSize, std::uint32_t sourceModified,
                      const std::vector<SetEntry>& entries) {
    const std::wstring source = Lower(sourcePath);
    std::int64_t total = 0;
    for (const SetEntry& entry : entries) {
        const std::wstring path = Lower(entry.path);
        if (EndsWith(path, L".bat") || EndsWith(path, L".exe")) continue;
        // The source itself matches NAME*.* when the destination is its own folder; counting it
        // would make a file that was never split look split already.
        if (path == source) continue;
        if (!entry.statusOk) continue;
        total += entry.size;
        if (entry.modified != sourceModified) return false;
    }
    return total == sourceSize;
}

std::int64_t OlderPieceNumber(const std::wstring& fileName, const std::wstring& setName, std::int32_t pieceCount,
                              SameFileName sameName) {
    const std::int64_t number = PieceNumber(fileName, setName, sameName);
    // The upper bound keeps the cast below from cutting the number. With 3 pieces, NAME.003 gives
    // 0 and NAME.004 gives 4.
    if (number <= pieceCount || number > std::numeric_limits<std::int32_t>::max()) return 0;
    // NAME.0004 or NAME.4x were not written by a split; they stay the user's.
    const std::wstring pieceName = PieceFileName(L"", setName, static_cast<std::int32_t>(number));
    return sameName(fileName, pieceName) ? number : 0;
}


}  // namespace quendra::runner

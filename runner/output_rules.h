// The size rules of a split: piece count, the FAT and network caps, and the identical-set test on
// plain values, so that they hold without a volume of each kind at hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/split_set.h"

namespace quendra::runner {

// Split files of a source; 0 for an empty one.
std::int32_t PieceCount(std::int64_t sourceSize, std::int64_t splitSize);

// The largest split file a FAT volume holds, and, with encryption, the largest whose padding still
// fits: a whole number of every cipher unit (1024 bytes covers 16 and 8).
inline constexpr std::int64_t kFatSplitCap = 4294967295;
inline constexpr std::int64_t kFatEncryptedSplitCap = 4294967296 - 1024;

struct Adjustment {
    std::int64_t value = 0;
    bool warn = false;  // the warning row is due
};
// splitSize in bytes on a FAT destination.
Adjustment FatSplitSize(std::int64_t splitSize, bool encrypt);
// bufferMB on a destination that is (or is not) on the network.
Adjustment NetworkBufferMB(std::int32_t bufferMB, bool network);

struct SetEntry {
    std::wstring path;
    std::int64_t size = 0;
    bool statusOk = false;
    std::uint32_t modified = 0;
};
// Whether the entries found beside the destination as NAME*.* are an earlier split (or copy) of
// the source: every counted entry has the source's modification time and their sizes add up to its
// size. .bat and .exe files do not count, and neither does the source itself when it lies there.
bool IsIdenticalSetOf(const std::wstring& sourcePath, std::int64_t sourceSize, std::uint32_t sourceModified,
                      const std::vector<SetEntry>& entries);

// The number of a split file that an earlier split of the same name left beyond the new set's last
// piece: a file named exactly as the runner names its pieces (NAME.004, NAME.1000) with a number
// above pieceCount; 0 for any other name.
std::int64_t OlderPieceNumber(const std::wstring& fileName, const std::wstring& setName, std::int32_t pieceCount,
                              SameFileName sameName);


}  // namespace quendra::runner

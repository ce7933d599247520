// What the steps of one source's split share: the block size, each piece's share of the source, the
// fault a step ends with and the interruption that every step watches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "posix/messages.h"
#include "posix/split_run.h"
#include "shared/cipher.h"

namespace quendra::posix {

inline constexpr int64_t kMegabyte = 1048576;
// Large blocks keep the system calls few; a whole number of every cipher unit, so that only a split
// file's last block is padded, as in the runner's chunks.
inline constexpr size_t kBlockBytes = 4 * 1024 * 1024;
inline constexpr size_t kBufferBytes = kBlockBytes + kAutoChunk;

// Where piece k (from 0) starts in the source, and how many of the source's bytes it holds.
inline int64_t PieceOffset(size_t k, int64_t splitSize) {
    return static_cast<int64_t>(k) * splitSize;
}
inline int64_t PieceShare(size_t k, int64_t splitSize, int64_t sourceSize) {
    return std::min(splitSize, sourceSize - PieceOffset(k, splitSize));
}

// A failure of one source: its text in the user's language for the report and in Japanese for the
// log (the runner's log is Japanese wherever it is read), and the exit code.
struct Fault {
    std::string file;
    std::string text;
    std::string logText;
    SplitExit code = SplitExit::Failure;
};

template <Msg id, typename... Arguments>
Fault Failed(std::string file, SplitExit code, const Arguments&... arguments) {
    return Fault{std::move(file), Text<id>(arguments...), TextIn<id>(Language::Japanese, arguments...), code};
}

inline Fault Interruption(std::string file) {
    return Fault{std::move(file), "", "", SplitExit::Interrupted};
}

// Whether RequestSplitInterrupt has been called: the steps stop at their next block.
bool SplitInterrupted();

}  // namespace quendra::posix

/*
 * Detects a source that changes during a split: ReadAt catches a file that became shorter, and
 * comparing two SourceState values catches a changed size or write time.
 */
#include "runner/source_guard.h"

#include <algorithm>

#include "runner/file_error.h"

namespace quendra::runner {

std::int32_t PlannedSource::ReadAt(std::int64_t offset, std::uint8_t* buffer, std::int32_t length) {
    // Bytes the file gained since it was measured belong to no piece of this set.
    const std::int64_t left = std::max<std::int64_t>(plannedSize_ - offset, 0);
    // With 100 bytes planned, a read of 64 at offset 90 asks for 10; at offset 100 or beyond it
    // returns 0.
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(left, length));
    if (wanted == 0) return 0;
    const std::int32_t got = file_.ReadAt(offset, buffer, wanted);
    if (got < wanted) {
        // Set before the throw, so whoever handles the failure already finds Cut() true.
        cut_.store(true, std::memory_order_release);
        throw FileError(ERROR_HANDLE_EOF, kSourceChangedText);
    }
    return got;
}

bool SourceState::operator==(const SourceState& other) const {
    return size == other.size && CompareFileTime(&written, &other.written) == 0;
}

std::optional<SourceState> ReadSourceState(HANDLE file) {
    SourceState state;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || !GetFileTime(file, nullptr, nullptr, &state.written)) return std::nullopt;
    state.size = size.QuadPart;
    return state;
}

}  // namespace quendra::runner

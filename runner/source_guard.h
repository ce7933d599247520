// The source file as the split planned it: reads that stop at the planned size, and the size and
// last-write time to compare with afterwards, so that a file changed while it is split fails
// instead of leaving a set that restores into something it never was.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "runner/file_io.h"
#include "runner/transfer_pipeline.h"

namespace quendra::runner {

// The row text of a source that changed while it was split.
inline constexpr wchar_t kSourceChangedText[] = L"処理ファイルが分割中に変更されました";

// Reads of the open source, never past the planned size. A read that ends before the planned size
// (the file was cut meanwhile) raises FileError with kSourceChangedText.
class PlannedSource final : public PositionedSource {
public:
    PlannedSource(RunnerFile& file, std::int64_t plannedSize) : file_(file), plannedSize_(plannedSize) {}
    std::int32_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::int32_t length) override;
    // Whether a read found the file shorter than planned (read from any thread).
    bool Cut() const { return cut_.load(std::memory_order_acquire); }

private:
    RunnerFile& file_;
    std::int64_t plannedSize_;
    std::atomic<bool> cut_{false};
};

struct SourceState {
    std::int64_t size = 0;
    FILETIME written{};
    bool operator==(const SourceState& other) const;
};

// The size and last-write time of an open file; none when the system does not tell them.
std::optional<SourceState> ReadSourceState(HANDLE file);

}  // namespace quendra::runner

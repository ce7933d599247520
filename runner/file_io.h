// The runner's own file handles: reads, writes, seeks and flushes that raise FileError, so that
// one handler per source file deals with every failure of the data path.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "runner/transfer_pipeline.h"
#include "shared/handle.h"

namespace quendra::runner {

class RunnerFile final : public ChunkSource, public ChunkSink {
public:
    enum class Access { ReadSharedRead, ReadExclusive, CreateExclusive };

    RunnerFile() = default;
    // Opens the file; false with the system's text (line breaks removed) in *error.
    bool Open(const std::wstring& path, Access access, std::wstring* error);
    bool IsOpen() const { return handle_.Valid(); }
    HANDLE Handle() const { return handle_.Get(); }

    std::int32_t Read(std::uint8_t* buffer, std::int32_t length) override;
    void Write(const std::uint8_t* bytes, std::int32_t length) override;
    void Flush() override;
    void Close() override;
    // Closes without asking whether the system agreed (after a failure, or to start over).
    void Discard() { handle_.Close(); }
    void Seek(std::int64_t offset);

private:
    [[noreturn]] void Raise(DWORD code) const;
    FileHandle handle_;
};

}  // namespace quendra::runner

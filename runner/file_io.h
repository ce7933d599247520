// The runner's own file handles: reads, writes, seeks and flushes that raise FileError, so that
// one handler per source file deals with every failure of the data path.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "runner/transfer_pipeline.h"
#include "shared/files.h"
#include "shared/handle.h"

namespace quendra::runner {

class RunnerFile final : public PositionedSource {
public:
    enum class Access { ReadSharedRead, ReadExclusive, CreateExclusive };

    RunnerFile() = default;
    // Opens the file; false with the system's text (line breaks removed) in *error.
    bool Open(const std::wstring& path, Access access, std::wstring* error);
    bool IsOpen() const { return handle_.Valid(); }
    HANDLE Handle() const { return handle_.Get(); }

    // Up to length bytes from offset on, from any thread.
    std::int32_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::int32_t length) override;
    void Write(const std::uint8_t* bytes, std::int32_t length);
    void Flush();
    void Close();
    // Closes without asking whether the system agreed (after a failure, or to start over).
    void Discard() { handle_.Close(); }

private:
    [[noreturn]] void Raise(DWORD code) const;
    FileHandle handle_;
};

// A split file being written (an existing file is replaced): it takes the source's times before its
// flush, on the handle that wrote it, since the close may come while the next split file is written.
class OutputFile final : public ChunkSink {
public:
    OutputFile(std::wstring path, const FileTimes& times) : path_(std::move(path)), times_(times) {}
    // Creates the file; false with the system's text (line breaks removed) in *error.
    bool Create(std::wstring* error) { return file_.Open(path_, RunnerFile::Access::CreateExclusive, error); }

    void Write(const std::uint8_t* bytes, std::int32_t length) override { file_.Write(bytes, length); }
    void Flush() override;
    void Close() override { file_.Close(); }
    void Remove() override;

private:
    std::wstring path_;
    FileTimes times_;
    RunnerFile file_;
};

}  // namespace quendra::runner

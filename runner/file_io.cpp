/*
 * Opening reports failure by its return value, while reads, writes, flushes and closes throw
 * FileError with the system's code and text. An output file passes through creation, writes, flush
 * and close; the flush also stamps the source's times, and removal drops the handle before
 * deleting.
 */
#include "runner/file_io.h"

#include "runner/file_error.h"
#include "shared/error_text.h"
#include "shared/path_text.h"

namespace quendra::runner {

bool RunnerFile::Open(const std::wstring& path, Access access, std::wstring* error) {
    DWORD desired = GENERIC_READ, share = 0, disposition = OPEN_EXISTING, flags = FILE_FLAG_SEQUENTIAL_SCAN;
    switch (access) {
    case Access::ReadSharedRead: share = FILE_SHARE_READ; break;
    case Access::ReadExclusive: break;
    case Access::CreateExclusive:
        // The share mode stays 0, so nobody else can open the output during writing.
        desired = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        flags = FILE_ATTRIBUTE_NORMAL;
        break;
    }
    handle_.Attach(CreateFileW(ToLongPath(path).c_str(), desired, share, nullptr, disposition, flags, nullptr));
    if (handle_.Valid()) return true;
    const DWORD code = GetLastError();
    if (error != nullptr) *error = SystemErrorLine(code);
    return false;
}

// From any thread: each read names its offset, so no file pointer is shared.
std::int32_t RunnerFile::ReadAt(std::int64_t offset, std::uint8_t* buffer, std::int32_t length) {
    std::int32_t done = 0;
    while (done < length) {
        OVERLAPPED at{};
        const auto from = static_cast<std::uint64_t>(offset + done);
        // The 64-bit offset travels in two halves: 0x140000000 (5 GB) gives OffsetHigh 1 and
        // Offset 0x40000000.
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        if (!ReadFile(handle_.Get(), buffer + done, static_cast<DWORD>(length - done), &got, &at)) {
            // A read at an offset past the end fails instead of reading nothing.
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            Raise(code);
        }
        // The end of the file is no error: the caller sees it as a count below length.
        if (got == 0) break;
        done += static_cast<std::int32_t>(got);
    }
    return done;
}

void RunnerFile::Write(const std::uint8_t* bytes, std::int32_t length) {
    DWORD written = 0;
    if (!WriteInParts(handle_.Get(), bytes, static_cast<DWORD>(length), written)) Raise(GetLastError());
    // A short write that reports success sets no error code, so a fixed one is raised.
    if (written < static_cast<DWORD>(length)) Raise(ERROR_WRITE_FAULT);
}

void RunnerFile::Flush() {
    if (!FlushFileBuffers(handle_.Get())) Raise(GetLastError());
}

void RunnerFile::Close() {
    if (handle_.Valid() && !handle_.Close()) Raise(GetLastError());
}

void OutputFile::Flush() {
    // A failure shows its box and the split goes on: the data are what matters.
    SetFileTimes(file_.Handle(), times_, true);
    file_.Flush();
}

void OutputFile::Remove() {
    // The handle shares nothing, so DeleteFileW would fail while it is open.
    file_.Discard();
    DeleteFileW(ToLongPath(path_).c_str());
}

void RunnerFile::Raise(DWORD code) const { throw FileError(code, SystemErrorLine(code)); }

}  // namespace quendra::runner

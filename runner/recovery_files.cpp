/*
 * Builds the PAR2 recovery data of a set: opens the set's files, creates two output files and lets
 * CreatePar2 compute, while SetFilesIo reads and writes at given offsets. Inputs are known by
 * index, so the list of descriptions and the list of handles have to run in step. A system error
 * met during that work is kept in SetFilesIo and turned into text once CreatePar2 has returned.
 */
#include "runner/recovery_files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "shared/codepage.h"
#include "shared/error_text.h"
#include "shared/files.h"
#include "shared/handle.h"
#include "shared/par2_create.h"
#include "shared/path_text.h"

namespace quendra::runner {

namespace {

// Splits the offset for the two 32-bit fields: 5 GiB, 5368709120, becomes OffsetHigh 1 and Offset
// 1073741824. Carrying the place in each call frees the threads from a shared file pointer.
OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return where;
}

// The set's files read at offsets (on several threads at once), the two recovery files written at
// offsets; the first failure's system error code is kept.
class SetFilesIo final : public Par2Io {
public:
    std::vector<FileHandle> inputs;
    FileHandle outputs[2];
    std::atomic<DWORD> failure{0};

    // Returns the bytes read, fewer than length where the file ends, or -1 on failure. Requests
    // are cut to 1 MiB, so 2.5 MiB takes at least three reads.
    std::int64_t ReadAt(size_t index, std::int64_t offset, std::uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            OVERLAPPED where = At(offset + static_cast<std::int64_t>(done));
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 20));
            if (!ReadFile(inputs[index].Get(), buffer + done, want, &got, &where)) {
                // A read with an OVERLAPPED that starts at the end fails with this code instead of
                // giving 0 bytes; it is no error here.
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                return Fail();
            }
            if (got == 0) break;
            done += got;
        }
        return static_cast<std::int64_t>(done);
    }
    bool WriteAt(int output, std::int64_t offset, const std::uint8_t* bytes, size_t length) override {
        size_t done = 0;
        while (done < length) {
            OVERLAPPED where = At(offset + static_cast<std::int64_t>(done));
            DWORD put = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 20));
            if (!WriteFile(outputs[output].Get(), bytes + done, want, &put, &where) || put != want) {
                Fail();
                return false;
            }
            done += put;
        }
        return true;
    }

private:
    std::int64_t Fail() {
        DWORD none = 0;
        // The exchange succeeds only while failure is 0, so a later error on another thread does
        // not replace the first.
        failure.compare_exchange_strong(none, GetLastError());
        return -1;
    }
};

}  // namespace

bool WriteRecoveryFiles(const std::wstring& folder, const std::wstring& setName, const std::vector<std::wstring>& files,
                        std::int32_t pieces, std::vector<std::wstring>* written, std::wstring* error) {
    SetFilesIo io;
    std::vector<Par2InputFile> inputs;
    for (const std::wstring& path : files) {
        FileHandle file = OpenFileMode(path, kModeRead, false);
        LARGE_INTEGER size{};
        if (!file || !GetFileSizeEx(file.Get(), &size)) {
            *error = SystemErrorLine(GetLastError());
            return false;
        }
        if (size.QuadPart == 0) continue;  // nothing to rebuild
        inputs.push_back({WideToUtf8(LastComponent(path)), size.QuadPart});
        io.inputs.push_back(std::move(file));
    }
    const std::vector<std::string> names = Par2FileNames(WideToUtf8(setName), static_cast<std::uint32_t>(pieces));
    for (int i = 0; i < 2; ++i) {
        // folder is joined as it stands, so it has to end in a separator.
        const std::wstring path = folder + Utf8ToWide(names[static_cast<size_t>(i)]).value_or(std::wstring());
        io.outputs[i] = OpenFileMode(path, kModeCreate, false);
        if (!io.outputs[i]) {
            *error = SystemErrorLine(GetLastError());
            return false;
        }
        // Listed as soon as it is created, so after a later failure the caller still learns which
        // files were made.
        written->push_back(path);
    }
    if (!CreatePar2(inputs, Par2SliceSizeFor(inputs), static_cast<std::uint32_t>(pieces), io)) {
        // A set beyond what the format can describe fails without a system error.
        const DWORD code = io.failure.load();
        *error = code != 0 ? SystemErrorLine(code) : L"リカバリファイルの作成に失敗しました";
        return false;
    }
    // Flushing brings out write errors the system cache may still hold back, before success is
    // reported.
    for (FileHandle& output : io.outputs) {
        if (!FlushFileBuffers(output.Get())) {
            *error = SystemErrorLine(GetLastError());
            return false;
        }
    }
    return true;
}

}  // namespace quendra::runner

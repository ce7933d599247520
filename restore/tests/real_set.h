// Split sets written by the real QuendraRun.exe (with the real restore tool as NAME.exe), made once
// and copied for each case so that a case can damage its own copy; and the message boxes of a run
// with -m, read and answered from the test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/cipher.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {

inline constexpr size_t kMiB = 1048576;
// Within the 16 bytes a -p value carries, double-byte characters included.
inline const std::wstring kRealPassword = L"鍵ﾊﾟｽ42";

struct RealSet {
    std::wstring name;
    std::vector<uint8_t> data;
    std::optional<CipherKind> cipher;
    bool infoFile = true;
    std::unique_ptr<quendra::test::TempFolder> folder;  // the set as the runner left it

    std::wstring PasswordOption() const;  // " -p ..." for an encrypted set, else empty
    // The set's files copied into a fresh folder; the caller owns it.
    std::unique_ptr<quendra::test::TempFolder> Copy() const;
};

// Splits data with QuendraRun.exe into 1 MiB pieces (-k for the information file, -w for a cipher
// with kRealPassword handed over), leaving NAME.exe beside the set.
// extraOptions go to the runner as they are (" -x 1" for recovery files).
RealSet MakeRealSet(const std::wstring& name, std::vector<uint8_t> data, std::optional<CipherKind> cipher,
                    bool infoFile, const std::wstring& extraOptions = L"");

// One message box the tool showed: its title and text.
struct Box {
    std::wstring title;
    std::wstring text;
};
// Answers every box of the running tool until it ends: answers[i] for the i-th box, IDOK after them.
// Returns the boxes in the order shown.
std::vector<Box> AnswerBoxes(quendra::test::ChildProcess& tool, const std::vector<int>& answers = {});

// A file of the given size without data (sparse on the host), for sizes no test can write.
void WriteSparse(const std::wstring& path, int64_t size);

}  // namespace quendra::restore::test

/*
 * Builds a split set by running the real splitter once on a file in a temporary folder, and gives
 * each test a copy of the result to damage. MakeRealSet returns an object that owns the folder,
 * and Copy and PasswordOption work from that object, so it has to stay alive while cases still
 * draw on it. AnswerBoxes goes with a running tool and clicks through its message boxes. Failures
 * while building or copying are thrown, so a test cannot go on with half a set.
 */
#include "restore/tests/real_set.h"

#include <stdexcept>

#include "restore/command_line.h"
#include "runner/tests/runner_harness.h"
#include "shared/codepage.h"
#include "shared/handle.h"

namespace quendra::restore::test {

using namespace quendra::test;
using quendra::runner::test::RunnerFolder;
using quendra::runner::test::RunSplit;

std::wstring RealSet::PasswordOption() const {
    if (!cipher) return L"";
    // The password is encoded together with the set's name, so the option fits this set's name.
    // The leading space lets it be appended to other options.
    return L" -p " + EncodeCommandLinePassword(WideToAnsi(kRealPassword).value_or(std::string()),
                                               WideToAnsi(name).value_or(std::string()));
}

std::unique_ptr<TempFolder> RealSet::Copy() const {
    auto copy = std::make_unique<TempFolder>(L"複製");
    for (const std::wstring& file : ListFolder(folder->Path())) {
        if (!CopyFileW((*folder / file).c_str(), (*copy / file).c_str(), TRUE)) throw std::runtime_error("copy");
    }
    return copy;
}

RealSet MakeRealSet(const std::wstring& name, std::vector<uint8_t> data, std::optional<CipherKind> cipher,
                    bool infoFile, const std::wstring& extraOptions) {
    RealSet set{name, std::move(data), cipher, infoFile, std::make_unique<TempFolder>(L"実物 セット")};
    RunnerFolder runner;
    runner.SetRestoreTool(ReadBytes(ProgramFolder() + L"QuendraJoint.exe"));
    TempFolder source(L"元");
    // The parameter was moved into the set above, so the bytes must come from set.data.
    WriteBytes(source / name, set.data);
    std::wstring options = L"-s 1 -t 1 -b -m";
    if (infoFile) options += L" -k";
    options += extraOptions;
    if (cipher) {
        runner.WriteHandOver(kRealPassword);
        options += L" -w " + std::to_wstring(static_cast<int>(*cipher));
    }
    const DWORD code = RunSplit(runner, options + L" " + Quote(set.folder->Path()) + L" " + Quote(source / name));
    if (code != 0) throw std::runtime_error("the runner failed: " + std::to_string(code));
    // The runner's own log would be taken for the restore log of a run into the set's folder.
    DeleteFileW((*set.folder / (name + L".log")).c_str());
    return set;
}

std::vector<Box> AnswerBoxes(ChildProcess& tool, const std::vector<int>& answers) {
    std::vector<Box> boxes;
    // One limit of 120 seconds covers the whole run. When it passes, the boxes so far are returned
    // and the tool may still be running.
    const ULONGLONG deadline = GetTickCount64() + 120000;
    while (tool.Running() && GetTickCount64() < deadline) {
        // A message box holds its text in the static control 0xFFFF.
        HWND box = quendra::runner::test::FindWindowWithControl(tool.ProcessId(), 0xFFFF, 50);
        if (box == nullptr || !IsWindowVisible(box)) continue;
        boxes.push_back({WindowText(box), WindowText(GetDlgItem(box, 0xFFFF))});
        // The box is already in the list: with one answer given, box 1 takes answers[0], and box 2
        // finds 2 > 1 and gets IDOK.
        const int answer = boxes.size() <= answers.size() ? answers[boxes.size() - 1] : IDOK;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
        // The box is gone before the next one can be told apart from it.
        for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(20);
    }
    return boxes;
}

void WriteSparse(const std::wstring& path, int64_t size) {
    FileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("sparse create");
    LARGE_INTEGER end{};
    end.QuadPart = size;
    if (!SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
        throw std::runtime_error("sparse size");
    }
}

}  // namespace quendra::restore::test

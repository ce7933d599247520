// The tool's removal through the command interpreter, with names that the interpreter would
// otherwise expand or cut: no character of the folder or of the file name may change the command.
#include <gtest/gtest.h>

#include <windows.h>

#include "restore/self_removal.h"
#include "tests/support/test_support.h"

namespace quendra::restore {
namespace {

using namespace quendra::test;

void Touch(const std::wstring& path) {
    WriteBytes(path, {'M', 'Z'});
}

bool WaitUntilGone(const std::wstring& path) {
    for (int i = 0; i < 300 && FileExists(path); ++i) Sleep(100);
    return !FileExists(path);
}

TEST(SelfRemoval, DeletesExactlyTheToolAfterItsDelay) {
    // The folder reaches the interpreter only as its current folder; the names go through its parser.
    TempFolder folder(L"odd %PATH% & dir 日本");
    // Files that a wildcard, an expanded variable or a cut command line would hit instead.
    const std::vector<std::wstring> bystanders = {L"axPATHxb & c!^.avi.exe", L"a.avi.exe", L"ping.bat"};
    for (const std::wstring& name : bystanders) Touch(folder / name);
    WriteBytes(folder / L"ping.bat", {'e', 'c', 'h', 'o', ' ', '>', 'r', 'a', 'n', '\r', '\n'});

    const std::vector<std::wstring> tools = {
        L"映像.avi.exe", L"a%PATH%b & c!^.avi.exe", L"x%CD%y (1).exe", L"%%.exe", L"one%.exe", L"%DATE%.exe",
    };
    for (const std::wstring& name : tools) {
        Touch(folder / name);
        ASSERT_TRUE(RemoveSelfLater(folder / name));
        // The two echo requests give the tool about a second to end first.
        EXPECT_TRUE(FileExists(folder / name));
    }
    for (size_t i = 0; i < tools.size(); ++i) EXPECT_TRUE(WaitUntilGone(folder / tools[i])) << "tool " << i;
    for (const std::wstring& name : bystanders) EXPECT_TRUE(FileExists(folder / name));
    EXPECT_FALSE(FileExists(folder / L"ran")) << "a program of the set's folder ran instead of the system's ping";
}

TEST(SelfRemoval, WithoutAnInterpreterTheToolStays) {
    TempFolder folder(L"残る");
    Touch(folder / L"x.exe");
    {
        const ScopedEnvironment noInterpreter(L"COMSPEC", std::nullopt);
        EXPECT_FALSE(RemoveSelfLater(folder / L"x.exe"));
    }
    EXPECT_TRUE(FileExists(folder / L"x.exe"));
}

}  // namespace
}  // namespace quendra::restore

// A small encrypted set kept in the tree (tests/golden), made with OpenSSL's command-line tool by
// tests/golden/make-golden-set and not by the project's writer: a fault that the writer and the
// restore tool share cannot pass here.
#include <gtest/gtest.h>

#include <string>

#include "restore/tests/set_maker.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

std::wstring GoldenFolder() {
    return WinePath(QUENDRA_GOLDEN_SET) + L"\\";
}

std::wstring ReadEncodedPassword(const std::wstring& golden) {
    std::wstring text = ReadAnsiText(golden + L"encoded-password.txt");
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return text;
}

TEST(GoldenSet, RestoresTheSetAnIndependentToolMade) {
    const std::wstring golden = GoldenFolder();
    const std::wstring name = L"黄金.txt";
    ASSERT_TRUE(FileExists(golden + L"original.txt")) << "the golden set is part of the tree";
    TempFolder folder(L"黄金");
    for (const std::wstring& file : {name + L".001", name + L".002", name + L".tcm", name + L".pwd"})
        ASSERT_TRUE(CopyFileW((golden + file).c_str(), (folder / file).c_str(), TRUE));
    ASSERT_TRUE(
        CopyFileW((ProgramFolder() + L"QuendraJoint.exe").c_str(), (folder / (name + L".exe")).c_str(), TRUE));

    const std::wstring password = ReadEncodedPassword(golden);
    EXPECT_EQ(password, L"709EBE7AFE9E85342083C8913F6BCFB9");
    EXPECT_EQ(RunRestoreTool(folder.Path(), name, L"-f -s -v -l -p " + password), 1u);  // restored
    EXPECT_EQ(ReadBytes(folder / name), ReadBytes(golden + L"original.txt"));
    EXPECT_TRUE(HasLine(LogLines(folder / (name + L".log")), L"\"終了\",\"正常 "));
}

}  // namespace
}  // namespace quendra::restore::test

// A set on a read-only folder, as on a CD or DVD (tests/support/with-read-only-folder bind-mounts one
// read-only; Wine answers a write there with access denied): the restore tool can write neither its
// restore file nor its log beside the set, and removes nothing of it; with an output folder elsewhere
// the restore and its log go there, and -r leaves the set (and the tool) where they are.
#include <windows.h>

#include <gtest/gtest.h>

#include "restore/tests/real_set.h"
#include "restore/tests/set_maker.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

constexpr wchar_t kAccessDenied[] = L"[Error:5] アクセスが拒否されました。\r\n";

TEST(ReadOnlyFolder, CommandLineWritesNothingBesideTheSet) {
    const std::wstring writable = Environment(L"QUENDRA_TEST_WRITABLE_SIDE");
    const std::wstring readOnly = Environment(L"QUENDRA_TEST_READ_ONLY_FOLDER");
    if (readOnly.empty()) GTEST_SKIP() << "no read-only folder (tests/support/with-read-only-folder mounts one as root)";
    SetSpec spec;
    spec.name = L"読み取り専用.bin";
    spec.data = PatternBytes(250000, 4);
    spec.pieceSize = 100000;
    MakeSplitSet(writable, spec);
    const auto set = ListFolder(writable);
    struct Case {
        const wchar_t* options;
        std::vector<std::wstring> boxes;
        DWORD exitCode;
        bool restored;  // into the output folder, with its log when -l is given
    };
    const Case cases[] = {
        // The restore file, beside the set: the system's error, shown also without -m.
        {L"-s", {kAccessDenied}, 0, false},
        {L"-s -r", {kAccessDenied}, 0, false},
        {L"-s -r -m", {kAccessDenied}, 0, false},
        // The log comes first.
        {L"-s -l -m", {L"ログファイルの作成に失敗しました"}, 0, false},
        {L"-s -l -r", {kAccessDenied}, 0, false},
        // Elsewhere: restored, the log beside the restore file, the set left whole.
        {L"-s -v -l -r -m -o %O", {}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempFolder out(L"書ける 先");
        std::wstring options = c.options;
        if (const size_t at = options.find(L"%O"); at != std::wstring::npos) options.replace(at, 2, Quote(out.Path()));
        ChildProcess tool(readOnly + spec.name + L".exe", options, readOnly);
        const std::vector<Box> boxes = AnswerBoxes(tool);
        EXPECT_EQ(tool.Wait(), c.exitCode);
        std::vector<std::wstring> texts;
        for (const Box& box : boxes) texts.push_back(box.text);
        EXPECT_EQ(texts, c.boxes);
        EXPECT_EQ(ListFolder(writable), set) << "nothing written or removed beside the set";
        if (c.restored) {
            EXPECT_EQ(ReadBytes(out / spec.name), spec.data);
            EXPECT_TRUE(HasLine(LogLines(out / (spec.name + L".log")), L"\"終了\",\"正常 "));
        } else {
            EXPECT_TRUE(ListFolder(out.Path()).empty());
        }
    }
}

// Anywhere: a restore file that cannot be created (a folder holds its name) fails the run, and -r
// removes nothing of the set.
TEST(RestoreRefusal, RestoreFileThatCannotBeCreatedKeepsTheSet) {
    TempFolder folder;
    SetSpec spec;
    spec.name = L"塞がれた.bin";
    spec.data = PatternBytes(250000, 5);
    spec.pieceSize = 100000;
    MakeSplitSet(folder.Path(), spec);
    ASSERT_TRUE(CreateDirectoryW((folder / spec.name).c_str(), nullptr));
    const auto set = ListFolder(folder.Path());
    ChildProcess tool(folder / (spec.name + L".exe"), L"-s -r -m", folder.Path());
    // OK to removing what holds the name: the removal and then the restore file fail.
    const std::vector<Box> boxes = AnswerBoxes(tool, {IDOK});
    EXPECT_EQ(tool.Wait(), 0u);
    std::vector<std::wstring> texts;
    for (const Box& box : boxes) texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"既に同一ファイルが存在します。削除して続けますか？",
                                                 L"[Error:5] アクセスが拒否されました。\r\n",
                                                 L"復元ファイルへの書き込みに失敗しました"}));
    EXPECT_EQ(ListFolder(folder.Path()), set);
}

}  // namespace
}  // namespace quendra::restore::test

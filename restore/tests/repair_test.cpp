// Sets split by the real QuendraRun.exe with recovery files (-x), damaged and restored by the NAME.exe
// beside them: the damaged files are rebuilt into the output folder and the set restores byte for
// byte, its own files left as they are; with too little recovery data the run is refused with the
// counts and no restore file.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "restore/partial_restore.h"
#include "restore/tests/real_set.h"
#include "restore/tests/set_maker.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

class RecoverySets : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (plain_.folder) return;
        plain_ = MakeRealSet(L"修復 ｾｯﾄ.bin", PatternBytes(3 * kMiB + 1000, 41), std::nullopt, true, L" -x 1");
        blowfish_ = MakeRealSet(L"暗号 修復.bin", PatternBytes(2 * kMiB + 77, 42), CipherKind::Blowfish, true, L" -x 2");
    }

protected:
    static inline RealSet plain_, blowfish_;
};

std::map<std::wstring, std::vector<uint8_t>> Contents(const std::wstring& folder) {
    std::map<std::wstring, std::vector<uint8_t>> files;
    for (const std::wstring& name : ListFolder(folder)) files[name] = ReadBytes(folder + name);
    return files;
}

void FlipByte(const std::wstring& path, size_t at) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes[at] ^= 0x20;
    WriteBytes(path, bytes);
}

TEST_F(RecoverySets, DamagedFilesAreRebuiltIntoTheOutputFolderAndRestored) {
    struct Case {
        const char* label;
        bool encrypted;
        std::function<void(const std::wstring& folder, const std::wstring& name)> damage;
        std::vector<std::wstring> rebuilt;  // suffixes; none: refused
    } cases[] = {
        {"a piece deleted", false, [](auto& f, auto& n) { DeleteFileW((f + n + L".002").c_str()); }, {L".002"}},
        {"a flipped byte", false, [](auto& f, auto& n) { FlipByte(f + n + L".001", 31337); }, {L".001"}},
        {"a truncated piece", false,
         [](auto& f, auto& n) { WriteBytes(f + n + L".004", {ReadBytes(f + n + L".004")[0], 2}); },
         {L".004"}},
        {"NAME.tcm deleted", false, [](auto& f, auto& n) { DeleteFileW((f + n + L".tcm").c_str()); }, {L".tcm"}},
        {"NAME.pwd damaged and a piece deleted", true,
         [](auto& f, auto& n) {
             FlipByte(f + n + L".pwd", 5);
             DeleteFileW((f + n + L".001").c_str());
         },
         {L".pwd", L".001"}},
        {"two pieces lost, recovery for one", false,
         [](auto& f, auto& n) {
             DeleteFileW((f + n + L".001").c_str());
             DeleteFileW((f + n + L".002").c_str());
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RealSet& set = c.encrypted ? blowfish_ : plain_;
        const auto copy = set.Copy();
        const std::wstring folder = copy->Path();
        c.damage(folder, set.name);
        const auto before = Contents(copy->Path());
        TempFolder out(L"出力");
        const DWORD code =
            RunRestoreTool(copy->Path(), set.name, L"-s -v -l -o " + Quote(out.Path().substr(0, out.Path().size() - 1)) + set.PasswordOption());
        EXPECT_TRUE(Contents(copy->Path()) == before) << "the set's own files stay as they are";
        const std::vector<std::wstring> log = LogLines(out / (set.name + L".log"));
        if (c.rebuilt.empty()) {
            EXPECT_EQ(code, 0u);
            EXPECT_TRUE(HasLine(log, L"\"ｴﾗｰ\",\"リカバリブロックが足りないため修復できません (必要 2 個, 使用可能 1 個)\""));
            EXPECT_EQ(ListFolder(out.Path()), std::vector<std::wstring>{set.name + L".log"}) << "nothing else written";
            continue;
        }
        EXPECT_EQ(code, 1u);
        EXPECT_EQ(ReadBytes(out / set.name), set.data);
        for (const std::wstring& suffix : c.rebuilt) {
            EXPECT_TRUE(HasLine(log, L"\"ﾘｶﾊﾞﾘﾌｧｲﾙ\",\"修復 [" + folder + set.name + suffix + L"]\"")) << suffix;
        }
        EXPECT_EQ(ListFolder(out.Path()).size(), 2u) << "the restore file and its log, no rebuilt file left";
    }
}

// -r after a restore: the recovery files go with the set they protect, those of another set beside it
// stay; after a repair the set is kept whole, its recovery files with it.
TEST_F(RecoverySets, DeletingTheSetTakesItsRecoveryFiles) {
    for (const bool pieceLost : {false, true}) {
        SCOPED_TRACE(pieceLost ? "a piece lost and rebuilt" : "a sound set");
        const auto copy = plain_.Copy();
        const std::wstring folder = copy->Path();
        if (pieceLost) DeleteFileW((folder + plain_.name + L".002").c_str());
        WriteBytes(folder + L"other.bin.par2", {1, 2, 3});
        const std::vector<std::wstring> before = ListFolder(folder);
        TempFolder out(L"出力");
        const DWORD code = RunRestoreTool(folder, plain_.name,
                                          L"-r -s -v -l -o " + Quote(out.Path().substr(0, out.Path().size() - 1)));
        EXPECT_EQ(code, 1u);
        EXPECT_EQ(ReadBytes(out / plain_.name), plain_.data);
        if (pieceLost) {
            EXPECT_EQ(ListFolder(folder), before);
        } else {
            EXPECT_EQ(ListFolder(folder), (std::vector<std::wstring>{L"other.bin.par2", plain_.name + L".exe"}));
        }
    }
}

}  // namespace
}  // namespace quendra::restore::test

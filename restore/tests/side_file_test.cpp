// Damaged copies of sets split by the real QuendraRun.exe: side files that do not fit the split files,
// the messages of -m, and a restore killed half-way. Every failure leaves exit code 0, no file and no
// temporary file under the restore file's names, an old restore file as it was, and the set intact
// (also with -r).
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "restore/restore_procedure.h"
#include "restore/tests/real_set.h"
#include "restore/tests/set_maker.h"
#include "shared/handle.h"
#include "shared/set_rules.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

// Four split files: three of 1 MiB and one of 1000 bytes (1008 stored with Camellia); the last byte
// is not zero, so a size one byte short is seen by the verification.
std::vector<uint8_t> SourceData() {
    std::vector<uint8_t> data = PatternBytes(3 * kMiB + 1000, 77);
    data.back() = 0x5A;
    return data;
}

enum SetKind { kPlain, kCamellia, kBlowfishWithoutInfo };

class RealSets : public ::testing::Test {
public:
    // Made once for all suites of the fixture; the folders go when the program ends.
    static void SetUpTestSuite() {
        if (sets_[kPlain].folder) return;
        sets_[kPlain] = MakeRealSet(L"実物 ｾｯﾄ.bin", SourceData(), std::nullopt, true);
        sets_[kCamellia] = MakeRealSet(L"暗号 ｾｯﾄ.bin", SourceData(), CipherKind::Camellia, true);
        sets_[kBlowfishWithoutInfo] = MakeRealSet(L"情報なし.bin", SourceData(), CipherKind::Blowfish, false);
    }
    static const RealSet& Set(SetKind kind) { return sets_[kind]; }

private:
    static inline RealSet sets_[3];
};

std::wstring Piece(const std::wstring& folder, const RealSet& set, int number) {
    return PieceFileName(folder, set.name, number);
}

std::string Text(const std::wstring& path) {
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::wstring& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> TextLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::string text = Text(path);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

void WriteLines(const std::wstring& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteText(path, text);
}

// Replaces line index of a text file; an empty optional removes it.
void SetLine(const std::wstring& path, size_t index, std::optional<std::string> line) {
    std::vector<std::string> lines = TextLines(path);
    if (line)
        lines[index] = *line;
    else
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    WriteLines(path, lines);
}

void FlipByte(const std::wstring& path, size_t at) {
    auto bytes = ReadBytes(path);
    bytes[at] ^= 0x40;
    WriteBytes(path, bytes);
}

void Truncate(const std::wstring& path, size_t by) {
    auto bytes = ReadBytes(path);
    bytes.resize(bytes.size() - by);
    WriteBytes(path, bytes);
}

int64_t StoredBytes(const std::wstring& folder, const RealSet& set) {
    int64_t sum = 0;
    for (int k = 1; FileExists(Piece(folder, set, k)); ++k) sum += SizeOfFile(Piece(folder, set, k));
    return sum;
}

std::wstring InfoFault(const std::wstring& folder, const RealSet& set) {
    return L"\"ｴﾗｰ\",\"検査情報ファイル[" + folder + set.name + L".tcm]の内容に不備があります\"";
}
std::wstring PasswordFault(const std::wstring& folder, const RealSet& set) {
    return L"\"ｴﾗｰ\",\"パスワードファイル[" + folder + set.name + L".pwd]の内容に不備があります\"";
}
std::wstring SizeFault(const std::wstring& folder, const RealSet& set) {
    return L"\"ｴﾗｰ\",\"" + StoredSizeRecord(StoredBytes(folder, set), static_cast<int64_t>(set.data.size())) + L"\"";
}
std::wstring SizeFaultFor(int64_t promised) {
    return L"\"ｴﾗｰ\",\"分割ファイルの合計サイズが一致しません [分割:" + std::to_wstring(3 * kMiB + 1008) + L" 復元:" +
           std::to_wstring(promised) + L"]\"";
}

using Damage = std::function<void(const std::wstring& folder, const RealSet& set)>;
using Record = std::function<std::wstring(const std::wstring& folder, const RealSet& set)>;

void SetPasswordSize(const std::wstring& folder, const RealSet& set, int64_t delta) {
    SetLine(folder + set.name + L".pwd", 2, std::to_string(set.data.size() + delta));
}

struct SideFileCase {
    const char* label;
    SetKind set;
    Damage damage;
    Record record;
};

const SideFileCase kSideFileCases[] = {
    // An information file that lists no split file, or not all of them; a changed byte in the third
    // split file would go through unseen if its entries were skipped.
    {"information file counting 0", kPlain,
     [](auto& f, auto& s) {
         FlipByte(Piece(f, s, 3), 999);
         WriteText(f + s.name + L".tcm", "0\r\n");
     },
     InfoFault},
    {"information file of one word", kPlain,
     [](auto& f, auto& s) {
         FlipByte(Piece(f, s, 3), 999);
         WriteText(f + s.name + L".tcm", "word");
     },
     InfoFault},
    {"information file of random bytes", kPlain,
     [](auto& f, auto& s) {
         FlipByte(Piece(f, s, 3), 999);
         WriteBytes(f + s.name + L".tcm", PatternBytes(200, 3));
     },
     InfoFault},
    {"information file listing two of four", kPlain,
     [](auto& f, auto& s) {
         FlipByte(Piece(f, s, 3), 999);
         auto lines = TextLines(f + s.name + L".tcm");
         WriteLines(f + s.name + L".tcm", {"2", lines[1], lines[2]});
     },
     InfoFault},
    {"encrypted, information file counting 0", kCamellia,
     [](auto& f, auto& s) {
         FlipByte(Piece(f, s, 2), 64);
         WriteText(f + s.name + L".tcm", "0\r\n");
     },
     InfoFault},
    {"information file listing a fifth piece", kPlain,
     [](auto& f, auto& s) {
         auto lines = TextLines(f + s.name + L".tcm");
         lines[0] = "5";
         lines.push_back("005 00000000 10");
         WriteLines(f + s.name + L".tcm", lines);
     },
     [](auto&, auto&) { return std::wstring(L"\"ｴﾗｰ\",\"分割ファイルが存在しません\""); }},
    // A password file without a sound size or kind.
    {"size line 0", kCamellia, [](auto& f, auto& s) { SetLine(f + s.name + L".pwd", 2, "0"); }, PasswordFault},
    {"size line negative", kCamellia, [](auto& f, auto& s) { SetLine(f + s.name + L".pwd", 2, "-3146728"); },
     PasswordFault},
    {"size line missing", kCamellia, [](auto& f, auto& s) { SetLine(f + s.name + L".pwd", 2, std::nullopt); },
     PasswordFault},
    {"size line not a number", kCamellia, [](auto& f, auto& s) { SetLine(f + s.name + L".pwd", 2, "abc"); },
     PasswordFault},
    {"cipher kind 3", kCamellia, [](auto& f, auto& s) { SetLine(f + s.name + L".pwd", 0, "3"); }, PasswordFault},
    {"cipher kind -1", kCamellia, [](auto& f, auto& s) { SetLine(f + s.name + L".pwd", 0, "-1"); }, PasswordFault},
    // A size the split files cannot hold: more than a cipher unit (16) below them, or above them.
    {"size 16 bytes short", kCamellia, [](auto& f, auto& s) { SetPasswordSize(f, s, -16); },
     [](auto&, auto& s) { return SizeFaultFor(static_cast<int64_t>(s.data.size()) - 16); }},
    {"size 9 bytes short", kCamellia, [](auto& f, auto& s) { SetPasswordSize(f, s, -9); },
     [](auto&, auto& s) { return SizeFaultFor(static_cast<int64_t>(s.data.size()) - 9); }},
    {"size beyond the stored bytes", kCamellia, [](auto& f, auto& s) { SetPasswordSize(f, s, 9); },
     [](auto&, auto& s) { return SizeFaultFor(static_cast<int64_t>(s.data.size()) + 9); }},
    // Without an information file only the size tells a short last split file.
    {"encrypted, short last piece, no information file", kBlowfishWithoutInfo,
     [](auto& f, auto& s) { Truncate(Piece(f, s, 4), 8); }, SizeFault},
    // What only NAME.sha256 tells: encrypted pieces would come out as they are stored, a set short of
    // its last piece would come out short, two flips four bytes apart keep the XOR checksum.
    {"encrypted set without its password file", kCamellia,
     [](auto& f, auto& s) { DeleteFileW((f + s.name + L".pwd").c_str()); },
     [](auto&, auto&) { return std::wstring(L"\"ｴﾗｰ\",\"復元ファイルのハッシュ値が一致しません [ハッシュ:"); }},
    {"last piece gone, no information file", kPlain,
     [](auto& f, auto& s) {
         DeleteFileW((f + s.name + L".tcm").c_str());
         DeleteFileW(Piece(f, s, 4).c_str());
     },
     [](auto&, auto&) { return std::wstring(L"\"ｴﾗｰ\",\"分割ファイルが存在しません\""); }},
    {"change the checksum cannot see", kPlain,
     [](auto& f, auto& s) {
         FlipByte(Piece(f, s, 2), 1000);
         FlipByte(Piece(f, s, 2), 1004);
     },
     [](auto&, auto&) { return std::wstring(L"\"ｴﾗｰ\",\"分割ファイルのハッシュ値が一致しません [ハッシュ:"); }},
    {"encrypted change the checksum cannot see", kCamellia,
     [](auto& f, auto& s) {
         FlipByte(Piece(f, s, 2), 1000);
         FlipByte(Piece(f, s, 2), 1004);
     },
     [](auto&, auto&) { return std::wstring(L"\"ｴﾗｰ\",\"分割ファイルのハッシュ値が一致しません [ハッシュ:"); }},
    {"a piece the digests do not name", kPlain,
     [](auto& f, auto& s) {
         DeleteFileW((f + s.name + L".tcm").c_str());
         WriteText(Piece(f, s, 5), "more");
     },
     [](auto& f, auto& s) {
         return L"\"ｴﾗｰ\",\"分割ファイル[" + Piece(f, s, 5) + L"]がハッシュファイルにありません\"";
     }},
    {"digests without the original's line", kCamellia,
     [](auto& f, auto& s) {
         const std::string text = Text(f + s.name + L".sha256");
         WriteText(f + s.name + L".sha256", text.substr(text.find('\n') + 1));
     },
     [](auto& f, auto& s) {
         return L"\"ｴﾗｰ\",\"ハッシュファイル[" + f + s.name + L".sha256]の内容に不備があります\"";
     }},
};

class SideFiles : public RealSets, public ::testing::WithParamInterface<SideFileCase> {};

TEST_P(SideFiles, RefusedWithTheirRecordAndTheSetKept) {
    const SideFileCase& c = GetParam();
    const RealSet& set = Set(c.set);
    const auto copy = set.Copy();
    const std::wstring folder = copy->Path();
    c.damage(folder, set);
    const auto before = ListFolder(folder);

    EXPECT_EQ(RunRestoreTool(folder, set.name, L"-s -v -r -l" + set.PasswordOption()), 0u) << c.label;
    const auto log = LogLines(folder + set.name + L".log");
    EXPECT_TRUE(HasLine(log, c.record(folder, set))) << c.label << "\n" << ReadAnsiText(folder + set.name + L".log");
    EXPECT_TRUE(HasLine(log, L"\"終了\",\"エラー ")) << c.label;
    auto after = ListFolder(folder);
    std::erase(after, set.name + L".log");
    EXPECT_EQ(after, before) << c.label;
}

INSTANTIATE_TEST_SUITE_P(RealSet, SideFiles, ::testing::ValuesIn(kSideFileCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The sound sets restore; a run leaves no temporary file. The digests of the sets made with their
// restore information are checked, and go with the set.
TEST_F(RealSets, UndamagedCopiesRestore) {
    for (const SetKind kind : {kPlain, kCamellia, kBlowfishWithoutInfo}) {
        const RealSet& set = Set(kind);
        const auto copy = set.Copy();
        const std::wstring digests = *copy / (set.name + L".sha256");
        EXPECT_EQ(FileExists(digests), set.infoFile);
        ASSERT_EQ(RunRestoreTool(copy->Path(), set.name, L"-s -v" + set.PasswordOption()), 1u);
        EXPECT_EQ(ReadBytes(*copy / set.name), set.data);
        EXPECT_FALSE(FileExists(PartialRestorePath(*copy / set.name)));
        DeleteFileW((*copy / set.name).c_str());
        ASSERT_EQ(RunRestoreTool(copy->Path(), set.name, L"-s -r -l" + set.PasswordOption()), 1u);
        EXPECT_EQ(ReadBytes(*copy / set.name), set.data);
        EXPECT_EQ(HasLine(LogLines(*copy / (set.name + L".log")), L"\"ﾊｯｼｭ値\",\"一致\""), set.infoFile);
        EXPECT_FALSE(FileExists(digests));
    }
}

// What -m shows for each refusal, read from the boxes of the running tool.
struct MessageCase {
    const char* label;
    SetKind set;
    bool fatVolume;
    std::function<void(const std::wstring& folder, const RealSet& set)> prepare;
    std::wstring options;  // %F stands for the set's folder
    std::vector<int> answers;
    std::function<std::vector<std::wstring>(const std::wstring& folder, const RealSet& set)> texts;
};

const std::vector<uint8_t> kOldFile = PatternBytes(5000, 99);

std::vector<std::wstring> Texts(std::initializer_list<std::wstring> texts) {
    return texts;
}

const MessageCase kMessageCases[] = {
    {"folder question answered No",
     kPlain,
     false,
     [](auto&, auto&) {},
     L"-o \"%F無い\\フォルダ\"",
     {IDNO},
     [](auto&, auto&) { return Texts({L"指定のフォルダを作成しますか？"}); }},
    {"log file cannot be created",
     kPlain,
     false,
     [](auto& f, auto& s) { CreateDirectoryW((f + s.name + L".log").c_str(), nullptr); },
     L"-l",
     {},
     [](auto&, auto&) { return Texts({L"ログファイルの作成に失敗しました"}); }},
    // Sizes beyond any disk here come from a split file without data.
    {"free space",
     kPlain,
     false,
     [](auto& f, auto& s) { WriteSparse(Piece(f, s, 1), 1LL << 42); },
     L"-f",
     {},
     [](auto&, auto&) { return Texts({L"復元先の空き容量が足りません"}); }},
    {"FAT limit",
     kPlain,
     true,
     [](auto& f, auto& s) { WriteSparse(Piece(f, s, 1), 4294967296LL); },
     L"",
     {},
     [](auto&, auto&) {
         return Texts(
             {L"出力先のドライブが[FAT形式]でフォーマットされているため、4GBを超えるファイルは復元できません"});
     }},
    {"missing piece",
     kPlain,
     false,
     [](auto& f, auto& s) { DeleteFileW(Piece(f, s, 2).c_str()); },
     L"-s",
     {},
     [](auto& f, auto& s) { return Texts({L"分割ファイル[" + Piece(f, s, 2) + L"]が存在しません"}); }},
    {"missing piece, no information file",
     kBlowfishWithoutInfo,
     false,
     [](auto& f, auto& s) { DeleteFileW(Piece(f, s, 3).c_str()); },
     L"-s",
     {},
     [](auto& f, auto& s) { return Texts({L"分割ファイル[" + Piece(f, s, 3) + L"]が存在しません"}); }},
    {"size mismatch",
     kPlain,
     false,
     [](auto& f, auto& s) { Truncate(Piece(f, s, 2), 100); },
     L"-s",
     {},
     [](auto&, auto&) { return Texts({L"2 番目の分割ファイルのサイズが一致しません"}); }},
    {"checksum mismatch over an old restore file",
     kPlain,
     false,
     [](auto& f, auto& s) {
         FlipByte(Piece(f, s, 3), 12345);
         WriteBytes(f + s.name, kOldFile);
     },
     L"-s",
     {IDOK},
     [](auto&, auto&) {
         return Texts({L"既に同一ファイルが存在します。削除して続けますか？",
                       L"3 番目の分割ファイルのチェックサムが一致しません"});
     }},
    // One byte short lies within the padding, so only the verification can tell, or the digests.
    {"verification",
     kCamellia,
     false,
     [](auto& f, auto& s) {
         SetPasswordSize(f, s, -1);
         DeleteFileW((f + s.name + L".sha256").c_str());
     },
     L"-s -v",
     {},
     [](auto&, auto&) { return Texts({L"ベリファイに失敗しました"}); }},
    {"restored digest",
     kCamellia,
     false,
     [](auto& f, auto& s) { SetPasswordSize(f, s, -1); },
     L"-s -v",
     {},
     [](auto& f, auto& s) {
         return Texts({L"復元ファイルのハッシュ値がハッシュファイル[" + f + s.name + L".sha256]と一致しません"});
     }},
    {"information file content",
     kPlain,
     false,
     [](auto& f, auto& s) { WriteText(f + s.name + L".tcm", "0\r\n"); },
     L"-s",
     {},
     [](auto& f, auto& s) { return Texts({L"検査情報ファイル[" + f + s.name + L".tcm]の内容に不備があります。"}); }},
    {"password file content",
     kCamellia,
     false,
     [](auto& f, auto& s) { SetLine(f + s.name + L".pwd", 2, "0"); },
     L"-s",
     {},
     [](auto& f, auto& s) {
         return Texts({L"パスワードファイル[" + f + s.name + L".pwd]の内容に不備があります。"});
     }},
    {"stored size",
     kBlowfishWithoutInfo,
     false,
     [](auto& f, auto& s) { Truncate(Piece(f, s, 4), 8); },
     L"-s",
     {},
     [](auto&, auto&) { return Texts({kStoredSizeMessage}); }},
};

class Messages : public RealSets, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(Messages, ShownInTheirBoxesAndTheRunFails) {
    const MessageCase& c = GetParam();
    const RealSet& set = Set(c.set);
    const auto copy = set.Copy();
    const std::wstring folder = copy->Path();
    c.prepare(folder, set);
    const bool oldFile = FileExists(folder + set.name);
    std::wstring options = c.options;
    if (const size_t at = options.find(L"%F"); at != std::wstring::npos) options.replace(at, 2, folder);
    // The FAT volume comes through the test build's volume switch.
    if (c.fatVolume) InstallTestBuild(folder, set.name);
    std::optional<ScopedEnvironment> fatSwitch;
    if (c.fatVolume) fatSwitch.emplace(L"QUENDRA_TEST_VOLUME_FS", folder.substr(0, 2) + L"=FAT32");
    ChildProcess tool(folder + set.name + L".exe", L"-m -r " + options + set.PasswordOption(), folder);
    fatSwitch.reset();
    ASSERT_TRUE(tool.Started());
    const std::vector<Box> boxes = AnswerBoxes(tool, c.answers);
    EXPECT_EQ(tool.Wait(), 0u) << c.label;

    std::vector<std::wstring> texts;
    for (const Box& box : boxes) {
        texts.push_back(box.text);
        EXPECT_EQ(box.title, L"QuendraJoint") << c.label;
    }
    EXPECT_EQ(texts, c.texts(folder, set)) << c.label;
    if (oldFile)
        EXPECT_EQ(ReadBytes(folder + set.name), kOldFile) << c.label;
    else
        EXPECT_FALSE(FileExists(folder + set.name)) << c.label;
    EXPECT_FALSE(FileExists(PartialRestorePath(folder + set.name))) << c.label;
    EXPECT_FALSE(FileExists(folder + L"無い")) << c.label;
    EXPECT_TRUE(FileExists(folder + set.name + L".exe")) << c.label;
}

INSTANTIATE_TEST_SUITE_P(RealSet, Messages, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A restore killed by its process id while it is held at an error box half-way through the join (a
// split file locked by the test): no file under the restore file's name but the old one, and the next
// run removes the temporary file and restores.
TEST_F(RealSets, KilledRestoreLeavesTheOldFileAndTheNextRunRemovesItsTemporary) {
    const RealSet& set = Set(kCamellia);
    for (const bool withOldFile : {false, true}) {
        SCOPED_TRACE(withOldFile ? "old restore file" : "no old file");
        const auto copy = set.Copy();
        const std::wstring restored = *copy / set.name;
        const std::wstring partial = PartialRestorePath(restored);
        if (withOldFile) WriteBytes(restored, kOldFile);
        {
            FileHandle lock(CreateFileW(Piece(copy->Path(), set, 3).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(lock.Valid());
            ChildProcess tool(*copy / (set.name + L".exe"), L"-s -v -r -l" + set.PasswordOption(), copy->Path());
            if (withOldFile) {
                HWND question = FindProcessWindow(tool.ProcessId(), L"#32770");
                ASSERT_NE(question, nullptr);
                PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(question, IDOK)));
                for (int i = 0; i < 500 && IsWindow(question); ++i) Sleep(20);
            }
            // The error box of the locked third split file holds the run after two were written.
            HWND box = nullptr;
            for (int i = 0; i < 1000 && box == nullptr; ++i) {
                HWND found = FindProcessWindow(tool.ProcessId(), L"#32770", 100);
                if (found != nullptr && WindowText(found) == L"Error Message") box = found;
            }
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(SizeOfFile(partial), static_cast<int64_t>(2 * kMiB));

            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, tool.ProcessId());
            ASSERT_NE(process, nullptr);
            TerminateProcess(process, 255);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
        if (withOldFile)
            EXPECT_EQ(ReadBytes(restored), kOldFile);
        else
            EXPECT_FALSE(FileExists(restored));
        EXPECT_TRUE(FileExists(partial));
        EXPECT_TRUE(FileExists(Piece(copy->Path(), set, 1)));

        ChildProcess again(*copy / (set.name + L".exe"), L"-s -v" + set.PasswordOption(), copy->Path());
        const std::vector<Box> boxes = AnswerBoxes(again, {IDOK});
        EXPECT_EQ(again.Wait(), 1u);
        EXPECT_EQ(boxes.size(), withOldFile ? 1u : 0u);
        EXPECT_EQ(ReadBytes(restored), set.data);
        EXPECT_FALSE(FileExists(partial));
    }
}

// A temporary file left behind goes also when the next run fails at its checks.
TEST_F(RealSets, LeftoverTemporaryGoesAlsoWhenTheNextRunFails) {
    const RealSet& set = Set(kPlain);
    const auto copy = set.Copy();
    const std::wstring partial = PartialRestorePath(*copy / set.name);
    WriteBytes(partial, PatternBytes(1000, 5));
    WriteText(*copy / (set.name + L".tcm"), "0\r\n");
    EXPECT_EQ(RunRestoreTool(copy->Path(), set.name, L"-s"), 0u);
    EXPECT_FALSE(FileExists(partial));
    EXPECT_FALSE(FileExists(*copy / set.name));
}

}  // namespace
}  // namespace quendra::restore::test

// Round trips through both real programs: QuendraRun.exe splits a file, the NAME.exe it wrote joins it again.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "restore/command_line.h"
#include "restore/tests/set_maker.h"
#include "runner/tests/runner_harness.h"
#include "shared/codepage.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::e2e::test {
namespace {

using namespace quendra::test;
using quendra::restore::EncodeCommandLinePassword;
using quendra::restore::test::HasLine;
using quendra::restore::test::LogLines;
using quendra::restore::test::RunRestoreTool;
using quendra::restore::test::WriteTimeOf;
using quendra::runner::test::RunnerFolder;
using quendra::runner::test::RunSplit;
using quendra::runner::test::SetOldTimes;
using Bytes = std::vector<std::uint8_t>;

constexpr size_t MB = 1048576;
// Double-byte and half-width katakana, 9 bytes in cp932: within the 16 bytes a -p value carries.
const std::wstring kPassword = L"秘密ﾊﾟｽ12";

enum class PasswordBy { None, Encoded, File };

std::string Ansi(const std::wstring& text) {
    return WideToAnsi(text).value_or(std::string());
}

// A runner folder whose restore tool is the real one, so the set it writes can restore itself.
struct Fixture {
    RunnerFolder runner;
    TempFolder source{L"元 ファイル"};
    TempFolder sets{L"分割 セット"};
    TempFolder restored{L"復元 先"};

    Fixture() { runner.SetRestoreTool(ReadBytes(ProgramFolder() + L"QuendraJoint.exe")); }

    // Writes the source with old times and splits it; returns the runner's exit code.
    DWORD Split(const std::wstring& name, const Bytes& data, const std::wstring& options) {
        WriteBytes(source / name, data);
        SetOldTimes(source / name);
        return RunSplit(runner, options + L" " + Quote(sets.Path()) + L" " + Quote(source / name));
    }

    // The restore tool's password options for the set.
    std::wstring PasswordOption(PasswordBy by, const std::wstring& name, const std::wstring& password) const {
        switch (by) {
            case PasswordBy::Encoded:
                return L" -p " + EncodeCommandLinePassword(Ansi(password), Ansi(name));
            case PasswordBy::File: {
                const std::string bytes = Ansi(password) + "\r\n";
                WriteBytes(restored / L"鍵 ファイル.txt", Bytes(bytes.begin(), bytes.end()));
                return L" -pf " + Quote(restored / L"鍵 ファイル.txt");
            }
            default:
                return L"";
        }
    }
};

struct RoundTrip {
    const char* label;
    std::optional<int> cipher;  // the value of -w
    size_t size;
    bool info;           // -k
    bool verifyOnSplit;  // -v on the runner
    std::wstring restoreOptions;
    PasswordBy password;
    bool elsewhere;  // -o to another folder
};

class BothPrograms : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(BothPrograms, RestoreGivesTheSourceBytesAndWriteTime) {
    const RoundTrip& c = GetParam();
    Fixture f;
    const std::wstring name = L"映像 データ.bin";
    const Bytes data = PatternBytes(c.size, static_cast<std::uint32_t>(c.size) + 11);
    std::wstring options = L"-s 1 -t 1 -b -m";
    if (c.info) options += L" -k";
    if (c.verifyOnSplit) options += L" -v";
    if (c.cipher) {
        f.runner.WriteHandOver(kPassword);
        options += L" -w " + std::to_wstring(*c.cipher);
    }
    ASSERT_EQ(f.Split(name, data, options), 0u);
    ASSERT_TRUE(FileExists(f.sets / (name + L".exe")));
    EXPECT_EQ(FileExists(f.sets / (name + L".tcm")), c.info);
    EXPECT_EQ(FileExists(f.sets / (name + L".pwd")), c.cipher.has_value());

    const std::wstring output = c.elsewhere ? f.restored / L"新しい フォルダ" : f.sets.Path();
    std::wstring restoreOptions = c.restoreOptions + f.PasswordOption(c.password, name, kPassword);
    if (c.elsewhere) restoreOptions += L" -o " + Quote(output);
    ASSERT_EQ(RunRestoreTool(f.sets.Path(), name, restoreOptions), 1u);

    const std::wstring restoredFile = (c.elsewhere ? output + L"\\" : output) + name;
    EXPECT_EQ(WriteTimeOf(restoredFile), WriteTimeOf(f.source / name));
    EXPECT_EQ(ReadBytes(restoredFile), data);
    if (c.elsewhere) {
        EXPECT_FALSE(FileExists(f.sets / name));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, BothPrograms,
    ::testing::Values(
        RoundTrip{"plain, 1 byte", std::nullopt, 1, true, false, L"-s", PasswordBy::None, false},
        RoundTrip{"plain, 1 MiB, verified twice", std::nullopt, MB, true, true, L"-s -v", PasswordBy::None, false},
        RoundTrip{"plain, 1 MiB + 1, no -k", std::nullopt, MB + 1, false, false, L"-s -v", PasswordBy::None, false},
        RoundTrip{"plain, 2.5 MiB, elsewhere", std::nullopt, 2 * MB + MB / 2, true, true, L"-s -v", PasswordBy::None,
                  true},
        RoundTrip{"Auto, 1 byte", 0, 1, true, false, L"-s -v", PasswordBy::Encoded, false},
        RoundTrip{"Auto, 2.5 MiB, elsewhere", 0, 2 * MB + MB / 2, true, true, L"-s -v", PasswordBy::File, true},
        RoundTrip{"Blowfish, 1 MiB + 1, no -k", 1, MB + 1, false, true, L"-s -v", PasswordBy::Encoded, false},
        RoundTrip{"Blowfish, 1 MiB", 1, MB, true, false, L"-s", PasswordBy::File, false},
        RoundTrip{"Camellia, 1 MiB + 1, elsewhere", 2, MB + 1, true, true, L"-s -v", PasswordBy::Encoded, true},
        RoundTrip{"Camellia, 2.5 MiB, no -k", 2, 2 * MB + MB / 2, false, false, L"-v", PasswordBy::File, false}),
    [](const auto& info) {
        std::string label;
        for (const char* p = info.param.label; *p != '\0'; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p))) label += *p;
        }
        return label;
    });

// A wrong, missing or unreadable password: the run fails with its record, leaving no restore file.
TEST(BothPrograms, WrongPasswordRestoresNothing) {
    Fixture f;
    const std::wstring name = L"秘密 書類.dat";
    f.runner.WriteHandOver(kPassword);
    ASSERT_EQ(f.Split(name, PatternBytes(MB + 100, 5), L"-s 1 -t 1 -k -m -w 2"), 0u);
    const std::wstring log = f.sets / (name + L".log");
    const std::wstring missingFile = L" -pf " + Quote(f.restored / L"無い.txt");
    for (const std::wstring& passwordOption :
         {f.PasswordOption(PasswordBy::Encoded, name, L"違うﾊﾟｽ"), f.PasswordOption(PasswordBy::File, name, L"x"),
          missingFile, std::wstring()}) {
        SCOPED_TRACE(passwordOption);
        ASSERT_EQ(RunRestoreTool(f.sets.Path(), name, L"-s -v -l" + passwordOption), 0u);
        const auto lines = LogLines(log);
        EXPECT_TRUE(HasLine(lines, L"\"ｴﾗｰ\",\"パスワードが一致しません\""));
        EXPECT_TRUE(HasLine(lines, L"\"終了\",\"エラー "));
        EXPECT_FALSE(FileExists(f.sets / name));
        EXPECT_TRUE(FileExists(PieceFileName(f.sets.Path(), name, 2)));
    }
}

// The password check covers the whole key text: a password must be the set's own, no more and no
// less, also one of 16 double-byte characters (32 bytes) that -pf now carries whole. Blowfish keys
// take every byte, so a longer password that passed the check would restore garbage.
TEST(BothPrograms, OnlyTheWholePasswordRestores) {
    Fixture f;
    const std::wstring name = L"長い 鍵.dat";
    const std::wstring password = L"十六文字の長いパスワードです。一";
    ASSERT_EQ(password.size(), 16u);
    const Bytes data = PatternBytes(MB + 100, 7);
    f.runner.WriteHandOver(password);
    ASSERT_EQ(f.Split(name, data, L"-s 1 -t 1 -k -m -w 1"), 0u);
    const std::wstring log = f.sets / (name + L".log");
    struct Case {
        PasswordBy by;
        std::wstring password;
        DWORD exitCode;
    } cases[] = {
        {PasswordBy::File, password + L"x", 0u},
        {PasswordBy::File, password + L"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0u},
        {PasswordBy::File, password.substr(0, 8), 0u},  // the 16 bytes a -p value would carry
        {PasswordBy::Encoded, password.substr(0, 8), 0u},
        {PasswordBy::File, password, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        ASSERT_EQ(RunRestoreTool(f.sets.Path(), name, L"-s -v -l" + f.PasswordOption(c.by, name, c.password)),
                  c.exitCode);
        if (c.exitCode == 0) {
            EXPECT_TRUE(HasLine(LogLines(log), L"\"ｴﾗｰ\",\"パスワードが一致しません\""));
            EXPECT_FALSE(FileExists(f.sets / name));
        } else {
            EXPECT_EQ(ReadBytes(f.sets / name), data);
        }
    }
}

// Folders deeper than the 260 characters of the system's old path limit, named in their ordinary
// form: the runner splits from one into another (verifying), and the restore tool restores into a
// third. The tool itself starts from a shorter folder: a program in a deeper one cannot be started
// (under Wine the starting process's heap is corrupted).
TEST(BothPrograms, FoldersDeeperThanTheOldPathLimit) {
    Fixture f;
    auto deep = [](const std::wstring& under, const std::wstring& part) {
        std::wstring folder = under;
        while (folder.size() < 300) {
            folder += part + std::to_wstring(folder.size()) + L"\\";
            EXPECT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << folder.size();
        }
        return folder;
    };
    const std::wstring sources = deep(f.source.Path(), L"深い 元フォルダ ");
    const std::wstring sets = deep(f.sets.Path(), L"深い 分割フォルダ ");
    const std::wstring restored = deep(f.restored.Path(), L"深い 復元フォルダ ");
    const std::wstring name = L"長い パスの 映像.bin";
    const Bytes data = PatternBytes(2 * MB + 777, 9);
    WriteBytes(L"\\\\?\\" + sources + name, data);
    for (const std::wstring& to : {sets, f.sets.Path()}) {
        SCOPED_TRACE(to.size());
        ASSERT_EQ(RunSplit(f.runner, L"-s 1 -k -b -v -l -m " + Quote(to) + L" " + Quote(sources + name)), 0u);
        Bytes joined;
        for (int k = 1; k <= 3; ++k) {
            const Bytes piece = ReadBytes(L"\\\\?\\" + PieceFileName(to, name, k));
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, data);
        EXPECT_TRUE(FileExists(L"\\\\?\\" + to + name + L".exe"));
    }
    EXPECT_EQ(RunRestoreTool(f.sets.Path(), name, L"-s -v -l -o " + Quote(restored)), 1u);
    EXPECT_EQ(ReadBytes(L"\\\\?\\" + restored + name), data);
    EXPECT_TRUE(HasLine(LogLines(L"\\\\?\\" + restored + name + L".log"), L"\"終了\",\"正常 "));
}

// Bytes that decode as cp932 without a fault, and every line end a CR LF.
::testing::AssertionResult IsCp932WithCrLf(const std::wstring& path, const std::wstring& mustContain) {
    const Bytes bytes = ReadBytes(path);
    if (bytes.empty()) return ::testing::AssertionFailure() << "missing or empty";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return ::testing::AssertionFailure() << "bare LF";
    }
    if (bytes.size() < 2 || bytes[bytes.size() - 2] != '\r' || bytes.back() != '\n') {
        return ::testing::AssertionFailure() << "no CR LF at the end";
    }
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return ::testing::AssertionFailure() << "not cp932";
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, static_cast<int>(bytes.size()), wide.data(), n);
    if (wide.find(mustContain) == std::wstring::npos) return ::testing::AssertionFailure() << "no " << mustContain;
    return ::testing::AssertionSuccess();
}

TEST(BothPrograms, BothLogsAreCp932WithCrLf) {
    Fixture f;
    const std::wstring name = L"ログ ﾃｽﾄ.bin";
    ASSERT_EQ(f.Split(name, PatternBytes(MB + 7, 9), L"-s 1 -t 1 -k -b -l -m"), 0u);
    // The runner's log first: a restore into the set's folder would replace it.
    EXPECT_TRUE(IsCp932WithCrLf(f.sets / (name + L".log"), L"\"分割開始\",\""));
    EXPECT_TRUE(IsCp932WithCrLf(f.sets / (name + L".log"), name));

    ASSERT_EQ(RunRestoreTool(f.sets.Path(), name, L"-s -l -o " + Quote(f.restored.Path())), 1u);
    EXPECT_TRUE(IsCp932WithCrLf(f.restored / (name + L".log"), L"\"復元開始\",\""));
    EXPECT_TRUE(IsCp932WithCrLf(f.restored / (name + L".log"), f.restored / name));
}

}  // namespace
}  // namespace quendra::e2e::test

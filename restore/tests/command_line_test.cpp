#include "restore/command_line.h"

#include <gtest/gtest.h>

#include <map>

namespace quendra::restore {
namespace {

const std::wstring kProgram = L"C:\\sets\\movie.part1.avi.exe";

RestoreJob JobFor(const std::wstring& program = kProgram) {
    RestoreJob job = JobForProgram(program);
    job.setNameAnsi = "movie.part1.avi";
    return job;
}

// Files the -pf option may name, by path.
FileStartReader FakeFiles(std::map<std::wstring, std::string> files) {
    return [files = std::move(files)](const std::wstring& path, size_t maxBytes) -> std::optional<std::string> {
        const auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return found->second.substr(0, maxBytes);
    };
}

RestoreJob Parse(const std::wstring& arguments, const FileStartReader& files = {}) {
    RestoreJob job = JobFor();
    ParseRestoreCommandLine(L"\"" + kProgram + L"\" " + arguments, job, files);
    return job;
}

std::wstring Flags(const RestoreJob& job) {
    std::wstring flags;
    const std::pair<bool, wchar_t> all[] = {
        {job.checkFreeSpace, L'f'}, {job.checkWriteAccess, L'w'}, {job.verifyAfter, L'v'},
        {job.checkSums, L's'},      {job.deletePieces, L'r'},     {job.openFolder, L'e'},
        {job.showProgress, L'd'},   {job.showMessages, L'm'},     {job.writeLog, L'l'}};
    for (auto [on, letter] : all) {
        if (on) flags += letter;
    }
    return flags;
}

TEST(RestoreJobPaths, DerivedFromTheToolsOwnName) {
    struct Case {
        std::wstring program, folder, setName;
    } cases[] = {
        {L"C:\\sets\\movie.part1.avi.exe", L"C:\\sets\\", L"movie.part1.avi"},
        {L"C:\\movie.avi.exe", L"C:\\", L"movie.avi"},
        {L"\\\\server\\share\\dir\\映画.avi.exe", L"\\\\server\\share\\dir\\", L"映画.avi"},
    };
    for (const Case& c : cases) {
        const RestoreJob job = JobForProgram(c.program);
        EXPECT_EQ(job.programFolder, c.folder) << c.program;
        EXPECT_EQ(job.setName, c.setName);
        EXPECT_EQ(job.infoPath, c.folder + c.setName + L".tcm");
        EXPECT_EQ(job.passwordPath, c.folder + c.setName + L".pwd");
        EXPECT_EQ(job.outputFolder, c.folder);
        EXPECT_EQ(job.restorePath, c.folder + c.setName);
        EXPECT_EQ(job.logPath, c.folder + c.setName + L".log");
    }
}

TEST(RestoreCommandLine, OptionsAndMode) {
    struct Case {
        std::wstring arguments;
        std::wstring flags;
        bool commandLineMode;
    } cases[] = {
        {L"", L"", false},          {L"-x", L"", false},        {L"stray field -", L"", false},
        {L"-V -M", L"vm", true},    {L"-verify", L"v", true},   {L"-f -w -v -s -r -e -d -m -l", L"fwvsredml", true},
        {L"-D  -L", L"dl", true},   {L"-o D:\\out", L"", true}, {L"-p 00", L"", true},
        {L"-pf nofile", L"", true},
    };
    for (const Case& c : cases) {
        const RestoreJob job = Parse(c.arguments);
        EXPECT_EQ(Flags(job), c.flags) << c.arguments;
        EXPECT_EQ(job.commandLineMode, c.commandLineMode) << c.arguments;
    }
}

TEST(RestoreCommandLine, DialogDefaults) {
    RestoreJob job = Parse(L"");
    ApplyDialogDefaults(job);
    EXPECT_EQ(Flags(job), L"fwvsdm");
}

TEST(RestoreCommandLine, OutputFolder) {
    struct Case {
        std::wstring arguments, folder;
    } cases[] = {
        {L"-o D:\\out", L"D:\\out\\"},
        {L"-o \"D:\\my out\\\"", L"D:\\my out\\"},
        {L"-o D:\\first -O E:\\second", L"E:\\second\\"},
        {L"-o", L""},
    };
    for (const Case& c : cases) {
        const RestoreJob job = Parse(c.arguments);
        EXPECT_EQ(job.outputFolder, c.folder) << c.arguments;
        EXPECT_EQ(job.restorePath, c.folder + L"movie.part1.avi");
    }
}

TEST(RestoreCommandLine, PasswordFileRules) {
    const FileStartReader files = FakeFiles({
        {L"crlf.txt", "abc\r\n"},
        {L"long.txt", "0123456789ABCDEFGHIJ"},
        {L"longer.txt", std::string(40, 'x')},
        {L"tab.txt", "ab\tcd"},
        {L"lf.txt", "x\ny"},
        {L"empty.txt", ""},
    });
    struct Case {
        std::wstring arguments;
        std::string password;
    } cases[] = {
        {L"-pf crlf.txt", "abc"},
        // Whole, so that the check sees every byte; past what it covers, one byte more to refuse it.
        {L"-pf long.txt", "0123456789ABCDEFGHIJ"},
        {L"-pf longer.txt", std::string(33, 'x')},
        {L"-PF tab.txt", "ab"},
        {L"-pF lf.txt", "x"},
        {L"-pf empty.txt", ""},
        {L"-pf missing.txt", ""},
        {L"-pf long.txt -px crlf.txt", ""},  // a later -p replaces, and an unknown form leaves it empty
        {L"-pf crlf.txt -pf tab.txt", "ab"},
    };
    for (const Case& c : cases) {
        const RestoreJob job = Parse(c.arguments, files);
        EXPECT_EQ(job.password, c.password) << c.arguments;
        EXPECT_TRUE(job.commandLineMode);
    }
}

TEST(CommandLinePassword, RoundTripsUpToSixteenBytes) {
    const std::string setName = "movie.avi";
    const std::string passwords[] = {"a", "secret", "0123456789ABCDEF", "\x83\x70\x83\x58", "0123456789ABCDEFGHIJ"};
    for (const std::string& password : passwords) {
        const std::wstring encoded = EncodeCommandLinePassword(password, setName);
        ASSERT_EQ(encoded.size(), 32u);
        EXPECT_EQ(encoded.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos) << encoded;
        EXPECT_EQ(DecodeCommandLinePassword(encoded, setName), password.substr(0, 16));
        EXPECT_NE(DecodeCommandLinePassword(encoded, "other.avi"), password.substr(0, 16));
    }
    // Lower-case digits decode the same; a short text is read with zero bytes after it.
    std::wstring lower = EncodeCommandLinePassword("secret", setName);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    EXPECT_EQ(DecodeCommandLinePassword(lower, setName), "secret");
    // "12" is the block 12 00 .. 00; decrypted it has no zero byte, so all 16 bytes are the password:
    //   (printf '\x12'; head -c 15 /dev/zero) |
    //       openssl enc -d -camellia-256-ecb -nopad -K $(printf movie.avi | xxd -p) | xxd -p
    EXPECT_EQ(DecodeCommandLinePassword(L"12", setName),
              std::string("\xB2\x71\xD7\x2A\x7E\x85\xD2\x87\xD1\x36\x07\xB7\xA6\xBA\xB6\x6C", 16));
}

// Known answers made with OpenSSL's command-line tool, not with the cipher module: the password
// zero-padded to one block, Camellia-256 under the set name in code page 932, zero-padded to 32 bytes:
//   (printf secret; head -c 10 /dev/zero) |
//       openssl enc -camellia-256-ecb -nopad -K $(printf movie.avi | xxd -p) | xxd -p
//   (printf '\x83\x70\x83\x58'; head -c 12 /dev/zero) |
//       openssl enc -camellia-256-ecb -nopad -K $(printf 動画.avi | iconv -t CP932 | xxd -p) | xxd -p
TEST(CommandLinePassword, MatchesAnIndependentToolsKnownAnswers) {
    struct Case {
        std::string password, setName;
        const wchar_t* encoded;
    };
    const Case cases[] = {
        {"secret", "movie.avi", L"BCCBEDE2735E30F11C0C23C4D587C575"},
        {"\x83\x70\x83\x58", "\x93\xae\x89\xe6.avi", L"B3E10B2A3CDA5E20E74FC6CA4FDC58C9"},  // パス, 動画.avi
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeCommandLinePassword(c.password, c.setName), c.encoded);
        EXPECT_EQ(DecodeCommandLinePassword(c.encoded, c.setName), c.password);
    }
}

TEST(BuildRestoreCommandLine, OptionOrderAndForm) {
    RestoreJob job = JobFor();
    EXPECT_EQ(BuildRestoreCommandLine(job), L"\"" + kProgram + L"\"  -o \"C:\\sets\\\"");

    job.deletePieces = job.openFolder = true;
    EXPECT_NE(BuildRestoreCommandLine(job).find(L"-r -e "), std::wstring::npos);

    job.checkFreeSpace = job.checkWriteAccess = job.verifyAfter = job.checkSums = true;
    job.showProgress = job.showMessages = job.writeLog = true;
    job.password = "secret";
    const std::wstring command = BuildRestoreCommandLine(job);
    const std::wstring encoded = EncodeCommandLinePassword("secret", job.setNameAnsi);
    EXPECT_EQ(command, L"\"" + kProgram + L"\" -f -v -s -r -e -d -m -p \"" + encoded + L"\" -l  -o \"C:\\sets\\\"");
}

TEST(BuildRestoreCommandLine, ParsesBackToTheSameJob) {
    RestoreJob job = JobFor();
    job.checkFreeSpace = job.checkWriteAccess = job.checkSums = job.openFolder = job.writeLog = true;
    job.password = "0123456789ABCDEFxyz";
    SetOutputFolder(job, L"D:\\my out\\復元");

    RestoreJob parsed = JobFor();
    ParseRestoreCommandLine(BuildRestoreCommandLine(job), parsed, {});
    EXPECT_EQ(Flags(parsed), L"fsel");  // -w is never written
    EXPECT_EQ(parsed.outputFolder, L"D:\\my out\\復元\\");
    EXPECT_EQ(parsed.password, "0123456789ABCDEF");
    EXPECT_TRUE(parsed.commandLineMode);

    job.password.clear();
    EXPECT_EQ(BuildRestoreCommandLine(job).find(L"-p"), std::wstring::npos);
}

}  // namespace
}  // namespace quendra::restore

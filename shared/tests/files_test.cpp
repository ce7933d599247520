/*
 * Runs the file helpers against real files and folders and checks their return values, the last
 * error code and what is left on disk. Most tests fill a TempFolder of their own, so they do not
 * depend on each other's files. Handles sit in inner blocks wherever a later step needs the file
 * closed, since several open modes share nothing. The delayed delete also changes the registry,
 * and PendingRenames puts that value back.
 */
#include "shared/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "shared/path_text.h"
#include "tests/support/test_support.h"

namespace quendra {
namespace {

using test::TempFolder;
using test::WriteBytes;

// The content depends only on the length here, so a later comparison can build the expected bytes
// again instead of keeping them.
std::vector<std::uint8_t> Bytes(std::size_t n) {
    return test::PatternBytes(n);
}

// Tests never report: a box would stop the run, so passing without one is part of every check.
constexpr bool kQuiet = false;

// root\a.txt, 隠し.txt (hidden), システム.txt (system), サブ\b.txt, サブ\深い\c.txt, 隠しフォルダ\d.txt
// (hidden folder), 空\ (empty folder).
struct EnumerationTree {
    // As a member it is constructed before the constructor body runs, which then fills the folder.
    TempFolder root{L"列挙"};
    EnumerationTree() {
        // Parents stand before their children in the list: CreateDirectoryW makes only the last
        // component and would fail for サブ\深い without サブ.
        for (const auto* folder : {L"サブ", L"サブ\\深い", L"隠しフォルダ", L"空"})
            CreateDirectoryW((root / folder).c_str(), nullptr);
        for (const auto* file :
             {L"a.txt", L"隠し.txt", L"システム.txt", L"サブ\\b.txt", L"サブ\\深い\\c.txt", L"隠しフォルダ\\d.txt"})
            WriteBytes(root / file, Bytes(10));
        SetFileAttributesW((root / L"隠し.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
        // System without hidden, so that the two filters can be told apart; a file with both bits
        // could not show which one let it through.
        SetFileAttributesW((root / L"システム.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
        SetFileAttributesW((root / L"隠しフォルダ").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    }
    // Cuts the root off by length. The expected names have no leading backslash, so this relies on
    // root.Path() ending in one and on entries starting with the path exactly as it was passed in.
    std::wstring Relative(const FileEntry& entry) const { return entry.path.substr(root.Path().size()); }
};

TEST(FilesTest, EnumerateEntriesFilters) {
    EnumerationTree tree;
    struct Case {
        bool subFolders, hidden, system;
        std::set<std::wstring> expected;
    };
    // Folders are entries themselves, so 空 is listed although nothing lies in it.
    const std::set<std::wstring> nested = {L"サブ", L"サブ\\b.txt", L"サブ\\深い", L"サブ\\深い\\c.txt", L"空"};
    std::set<std::wstring> nestedWithHidden = nested;
    // d.txt is not hidden itself. It appears only here because a hidden folder that is filtered
    // out is not descended into either.
    nestedWithHidden.insert({L"隠し.txt", L"隠しフォルダ", L"隠しフォルダ\\d.txt"});
    std::set<std::wstring> nestedWithAll = nestedWithHidden;
    nestedWithAll.insert(L"システム.txt");
    // Without sub-folders no folder is listed, not even with the hidden flag on: the second case
    // expects 隠し.txt but not 隠しフォルダ.
    const Case cases[] = {
        {false, false, false, {}},    {false, true, false, {L"隠し.txt"}},   {false, false, true, {L"システム.txt"}},
        {true, false, false, nested}, {true, true, false, nestedWithHidden}, {true, true, true, nestedWithAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-folders " << c.subFolders << ", hidden " << c.hidden << ", system "
                                        << c.system);
        std::set<std::wstring> expected = c.expected;
        // The plain file passes every combination of filters, so it is added here and not repeated
        // in the table.
        expected.insert(L"a.txt");
        std::vector<FileEntry> entries;
        EXPECT_TRUE(EnumerateEntries(tree.root.Path(), L"*.*", entries, c.subFolders, c.hidden, c.system));
        std::set<std::wstring> found;
        // A set would swallow a duplicate silently; the second member of insert's result is false
        // when the path was there already.
        for (const FileEntry& e : entries) EXPECT_TRUE(found.insert(tree.Relative(e)).second) << "listed twice";
        EXPECT_EQ(found, expected);
        for (const FileEntry& e : entries) {
            if (!c.subFolders) {
                EXPECT_FALSE(e.attributes & FILE_ATTRIBUTE_DIRECTORY);
            }
            const std::wstring name = LastComponent(e.path);
            EXPECT_NE(name, L".");
            EXPECT_NE(name, L"..");
        }
    }
}

TEST(FilesTest, EnumerateEntriesIsDepthFirst) {
    EnumerationTree tree;
    std::vector<FileEntry> entries;
    ASSERT_TRUE(EnumerateEntries(tree.root.Path(), L"*.*", entries, true, true, true));
    // Each folder is followed at once by all that lies below it, and nothing below it comes later.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!(entries[i].attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // The closing backslash keeps a sibling whose name merely begins with the folder's name
        // from counting as its content.
        const std::wstring inside = entries[i].path + L"\\";
        // After the loop j is the first entry that does not lie in the folder. For an empty folder
        // it stays at i + 1, and the checks below still cover the rest of the list.
        std::size_t j = i + 1;
        while (j < entries.size() && entries[j].path.starts_with(inside)) ++j;
        for (std::size_t k = j; k < entries.size(); ++k)
            EXPECT_FALSE(entries[k].path.starts_with(inside)) << "found apart from its folder";
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_FALSE(entries[k].path.starts_with(inside)) << "found before its folder";
    }
    // The file two levels down also shows that size and time are filled in for nested entries, not
    // just for those in the root.
    const auto file = std::find_if(entries.begin(), entries.end(),
                                   [&](const FileEntry& e) { return e.path == tree.root / L"サブ\\深い\\c.txt"; });
    ASSERT_NE(file, entries.end());
    EXPECT_EQ(file->size, 10);
    // 1600000000 is a Unix time in September 2020; a file written just now must be later, which a
    // field left at zero would not be.
    EXPECT_GT(file->written, 1600000000u);
}

TEST(FilesTest, EnumerateEntriesWithoutMatch) {
    TempFolder root(L"空の列挙");
    CreateDirectoryW((root / L"下").c_str(), nullptr);
    std::vector<FileEntry> entries;
    // The root does hold a folder, but without sub-folders it is no match, so the result is false
    // as for an empty folder.
    EXPECT_FALSE(EnumerateEntries(root.Path(), L"*.*", entries, false, true, true));
    EXPECT_FALSE(EnumerateEntries(root / L"下", L"*.*", entries, true, true, true)) << "only . and ..";
    EXPECT_FALSE(EnumerateEntries(root / L"無い", L"*.*", entries, true, true, true));
    EXPECT_TRUE(entries.empty());
    WriteBytes(root / L"set.avi.001", Bytes(1));
    WriteBytes(root / L"other.001", Bytes(1));
    // The failed calls above left the list empty, so the single entry checked below comes from
    // this call. other.001 shows that the pattern's fixed part counts as well as its wildcard.
    EXPECT_TRUE(EnumerateEntries(root.Path(), L"set.avi.*", entries, false, false, false));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, root / L"set.avi.001");
}

TEST(FilesTest, FileSizeAlsoOfALockedFile) {
    TempFolder root;
    const std::wstring path = root / L"ロック中.bin";
    WriteBytes(path, Bytes(12345));
    EXPECT_EQ(FileSize(path, kQuiet), 12345);
    EXPECT_EQ(FileSize(ToLongPath(path), kQuiet), 12345);
    {
        // Share mode 0 refuses other opens for reading or writing, so a size obtained by opening
        // the file for reading would fail while this handle lives.
        FileHandle exclusive(
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(exclusive);
        EXPECT_EQ(FileSize(path, kQuiet), 12345);
    }
    // Failure is -1 because 0 is the valid size of an empty file.
    EXPECT_EQ(FileSize(root / L"無い.bin", kQuiet), -1);
}

TEST(FilesTest, PathTests) {
    TempFolder root;
    const std::wstring file = root / L"ファイル.txt";
    WriteBytes(file, Bytes(3));
    const std::wstring folder = RemoveTrailingBackslash(root.Path());
    const std::wstring missing = root / L"無い";
    struct Case {
        std::wstring path;
        bool exists, folder, usable;
    };
    // The same file and folder appear in plain and in long form, and the folder with and without
    // its trailing backslash; neither difference may change an answer.
    const Case cases[] = {
        {file, true, false, false},      {ToLongPath(file), true, false, false},      {folder, true, true, true},
        {root.Path(), true, true, true}, {ToLongPath(root.Path()), true, true, true}, {missing, false, false, false},
        {L"", false, false, false},
    };
    for (const Case& c : cases) {
        // The index comes from the distance between the element's address and the array's start,
        // which works because the loop variable is a reference.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(PathExists(c.path), c.exists);
        EXPECT_EQ(IsFolder(c.path), c.folder);
        EXPECT_EQ(IsUsableFolder(c.path), c.usable);
    }
    EXPECT_TRUE(StatusOk(file));
    EXPECT_FALSE(StatusOk(missing));
    EXPECT_TRUE(IsFixedDrive(root.Path()));
    EXPECT_FALSE(IsRemoteDrive(root.Path()));
    EXPECT_FALSE(IsNetworkPath(root.Path()));
    EXPECT_TRUE(IsUncPath(L"\\\\srv\\sh\\a"));
    EXPECT_TRUE(IsUncPath(L"\\\\?\\UNC\\srv\\sh\\a"));
    EXPECT_FALSE(IsUncPath(root.Path()));
    EXPECT_TRUE(IsUncServerShare(L"\\\\srv\\sh"));
    EXPECT_TRUE(IsUncServerShare(L"\\\\?\\UNC\\srv\\sh"));
    // Only the server and share pair itself counts; one more component makes it an ordinary path
    // on the share.
    EXPECT_FALSE(IsUncServerShare(L"\\\\srv\\sh\\a"));
}

TEST(FilesTest, SpecialFolders) {
    for (const int id : {5, 37}) {
        const std::wstring path = SpecialFolderPath(id);
        ASSERT_FALSE(path.empty()) << id;
        // The result ends in a backslash, so a file name can be appended directly.
        EXPECT_EQ(path.back(), L'\\');
        EXPECT_TRUE(IsFolder(path)) << id;
    }
}

TEST(FilesTest, VolumeBytes) {
    TempFolder root;
    const std::int64_t total = VolumeTotalBytes(root.Path(), kQuiet);
    // This folder is not there yet: the free space has to be found for a target that is still to
    // be created.
    const std::int64_t free = VolumeFreeBytes(root / L"まだ無い\\", kQuiet);
    EXPECT_GT(total, 0);
    EXPECT_GT(free, 0);
    EXPECT_LE(free, total);
    // The temporary folder lies on the host's shared disk, where other programs write and delete
    // between two queries; the long form must name the same volume, which a slack of 1 GiB tells
    // apart from another volume or a failure (-1) as well as exact agreement would.
    constexpr std::int64_t kOtherWriters = 1ll << 30;
    const std::int64_t longForm = VolumeFreeBytes(ToLongPath(root.Path()), kQuiet);
    EXPECT_GT(longForm, 0);
    EXPECT_LE(std::llabs(longForm - VolumeFreeBytes(root.Path(), kQuiet)), kOtherWriters);
    const std::wstring absent = test::AbsentDrive();
    ASSERT_FALSE(absent.empty());
    EXPECT_EQ(VolumeFreeBytes(absent + L"\\", kQuiet), -1) << "drive without a volume";
}

TEST(FilesTest, AttributesAndReadOnly) {
    TempFolder root;
    const std::wstring path = root / L"属性.txt";
    WriteBytes(path, Bytes(1));
    ASSERT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, kQuiet));
    // A failed query gives no value, which value_or turns into 0 and the check rejects. The mask
    // keeps read-only (1) and hidden (2) and ignores other bits, such as the archive bit, that the
    // system may set by itself.
    EXPECT_EQ(GetAttributes(path, kQuiet).value_or(0) & 3u, 3u);
    EXPECT_TRUE(ClearReadOnly(path));
    EXPECT_EQ(GetAttributes(path, kQuiet).value_or(0) & 3u, 2u) << "only the read-only bit goes";
    EXPECT_FALSE(GetAttributes(root / L"無い", kQuiet));
    // Setting attributes does not create the file, and its absence is reported as failure.
    EXPECT_FALSE(SetAttributes(root / L"無い", FILE_ATTRIBUTE_NORMAL, kQuiet));
}

TEST(FilesTest, CopyFileReplacing) {
    TempFolder root;
    EXPECT_TRUE(CopyFileReplacing(root / L"無い.exe", root / L"先.exe", kQuiet)) << "a missing source is no error";
    EXPECT_FALSE(test::FileExists(root / L"先.exe"));
    WriteBytes(root / L"元.exe", Bytes(100));
    // The target exists with 7 bytes, so the comparison with 100 bytes below proves that it was
    // replaced and not kept.
    WriteBytes(root / L"先.exe", Bytes(7));
    EXPECT_TRUE(CopyFileReplacing(root / L"元.exe", root / L"先.exe", kQuiet));
    EXPECT_EQ(test::ReadBytes(root / L"先.exe"), Bytes(100));
    // The copy does not create the target's folder; a caller has to do that first.
    EXPECT_FALSE(CopyFileReplacing(root / L"元.exe", root / L"無いフォルダ\\先.exe", kQuiet));
}

// The pending renames of the prefix's registry, which a delayed delete adds to; a test puts the value
// back as it found it, so that no entry of it stays behind in the shared prefix.
class PendingRenames {
public:
    // Takes the copy at construction, so the object has to exist before the first call that may
    // add an entry. had_ tells a missing value from one that was present, which decides whether
    // the destructor writes or deletes.
    PendingRenames() { had_ = Read(saved_); }
    ~PendingRenames() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (had_) {
            RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(saved_.data()),
                           static_cast<DWORD>(saved_.size() * sizeof(wchar_t)));
        } else {
            // There was no value before, so one added by the test is removed entirely instead of
            // being left behind empty.
            RegDeleteValueW(key, kValue);
        }
        RegCloseKey(key);
    }
    // The whole value as one text, its strings apart by zero characters.
    static std::wstring Now() {
        std::wstring value;
        // The result is not needed: a missing value leaves the text empty, and a search in it then
        // finds nothing.
        Read(value);
        return value;
    }

private:
    static constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    static constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
    static bool Read(std::wstring& value) {
        DWORD bytes = 0;
        // A call without a buffer only asks for the size. A missing value fails here already, and
        // the caller's text stays as it was.
        if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return false;
        // The registry counts bytes and the string counts characters: 40 bytes make 20 characters
        // of two bytes each. The zeros between and after the strings stay part of the text, so
        // writing back size() characters restores the list's end too.
        value.assign(bytes / sizeof(wchar_t), L'\0');
        return RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_MULTI_SZ, nullptr, value.data(), &bytes) ==
               ERROR_SUCCESS;
    }
    std::wstring saved_;
    bool had_ = false;
};

TEST(FilesTest, DeleteFileOrLater) {
    TempFolder root;
    const std::wstring readOnly = root / L"読み取り専用.txt";
    WriteBytes(readOnly, Bytes(5));
    // DeleteFileW refuses a read-only file, so success below means the attribute was dealt with
    // first.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(DeleteFileOrLater(readOnly, false, kQuiet));
    EXPECT_FALSE(test::FileExists(readOnly));
    // A file that is already gone counts as deleted, both at once and at restart.
    EXPECT_TRUE(DeleteFileOrLater(root / L"無い.txt", false, kQuiet));
    EXPECT_TRUE(DeleteFileOrLater(root / L"無い.txt", true, kQuiet));

    // Must stand before the delayed delete, because its constructor saves the value that its
    // destructor restores. Declared after root, it is destroyed first.
    const PendingRenames pending;
    const std::wstring later = root / L"再起動時.txt";
    WriteBytes(later, Bytes(5));
    EXPECT_TRUE(DeleteFileOrLater(later, true, kQuiet));
    EXPECT_TRUE(test::FileExists(later)) << "only at restart leaves it in place now";
    // Only the name is searched for, since the system stores pending paths in its own form with a
    // prefix in front.
    EXPECT_NE(PendingRenames::Now().find(LastComponent(later)), std::wstring::npos) << "the delete is pending";
}

// tools/run-windows points the prefix's recycle bin (Wine's XDG_DATA_HOME/Trash) into the build folder:
// the file is looked for there and removed again, so no run fills a user's trash.
std::wstring TrashFolder() {
    wchar_t data[2048] = {};
    const DWORD n = GetEnvironmentVariableW(L"XDG_DATA_HOME", data, 2048);
    // The call returns the needed size, not the copied length, when the buffer is too small, so
    // 2048 or more means the text was not delivered. A value that is not an absolute Unix path
    // cannot be mapped below and gives an empty result.
    if (n == 0 || n >= 2048 || data[0] != L'/') return {};
    std::wstring folder = L"Z:" + std::wstring(data, n) + L"/Trash/";
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    return folder;
}

TEST(FilesTest, DeleteToRecycleBin) {
    TempFolder root;
    // The process id keeps runs apart: the file is looked for in the bin under exactly this name,
    // where a leftover of another run would be in the way.
    const std::wstring name = L"ごみ箱へ_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring path = root / name;
    WriteBytes(path, Bytes(5));
    // A neighbour that has to survive, to show that only the named file goes and not the folder's
    // content.
    WriteBytes(root / L"残す.txt", Bytes(5));
    EXPECT_TRUE(DeleteToRecycleBin(path, true));
    EXPECT_FALSE(test::FileExists(path));
    EXPECT_TRUE(test::FileExists(root / L"残す.txt"));
    const std::wstring trash = TrashFolder();
    // The skip comes after the checks that hold everywhere, so only the look into the bin is left
    // out.
    if (trash.empty()) GTEST_SKIP() << "not under the project's Wine prefix: the system's bin is not looked into";
    EXPECT_EQ(test::ReadBytes(trash + L"files\\" + name), Bytes(5)) << "in the bin, not deleted";
    // A read-only attribute would make the delete below fail, so the attributes are reset first.
    // The bin keeps a separate .trashinfo record for each file, which has to go as well.
    SetFileAttributesW((trash + L"files\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW((trash + L"files\\" + name).c_str());
    DeleteFileW((trash + L"info\\" + name + L".trashinfo").c_str());
}

TEST(FilesTest, CreateFolderPath) {
    TempFolder root(L"作成");
    const std::wstring cases[] = {
        root / L"一\\二\\三", root / L"四\\五\\", ToLongPath(root / L"六\\七"),
        root / L"一\\二\\三",  // exists already
        root.Path(),
    };
    // Several levels are missing at first, so each call has to create the parents too. The table's
    // order matters: 一\二\三 comes a second time to show that an existing folder is a success.
    for (const std::wstring& path : cases) {
        EXPECT_TRUE(CreateFolderPath(path, kQuiet));
        EXPECT_TRUE(IsFolder(path));
    }
    WriteBytes(root / L"ファイル", Bytes(1));
    EXPECT_FALSE(CreateFolderPath(root / L"ファイル\\下", kQuiet)) << "a file in the way";
}

TEST(FilesTest, OpenFileModes) {
    TempFolder root;
    const std::wstring existing = root / L"有る.bin";
    const std::wstring missing = root / L"無い.bin";
    WriteBytes(existing, Bytes(64));
    struct Case {
        int mode;
        const std::wstring& path;
        bool opens;
    };
    // Mode 2 is tried only on the existing file, because it would create the missing one and spoil
    // the later rows that need it absent. Mode 1 is left to a block of its own since it truncates.
    const Case cases[] = {
        {0, existing, true}, {0, missing, false},  {2, existing, true},    {3, existing, true},
        {3, missing, false}, {4, existing, true},  {4, root.Path(), true}, {5, root.Path(), true},
        {5, missing, false}, {6, existing, false}, {7, existing, false},   {-1, existing, false},
    };
    for (const Case& c : cases) {
        // The handle closes at the end of each round, so the sharing of one mode cannot make the
        // next row fail.
        FileHandle file = OpenFileMode(c.path, c.mode, kQuiet);
        EXPECT_EQ(file.Valid(), c.opens) << "mode " << c.mode << " case " << (&c - cases);
    }
    // Cleared so that the code checked below can only come from the rejected mode.
    SetLastError(0);
    EXPECT_FALSE(OpenFileMode(existing, 7, kQuiet));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(OpenFileMode(existing, kModeCreateNew, kQuiet)) << "create new keeps an existing file";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    {
        const std::wstring fresh = root / L"新規.bin";
        FileHandle created = OpenFileMode(fresh, kModeCreateNew, kQuiet);
        ASSERT_TRUE(created);
        EXPECT_FALSE(OpenFileMode(fresh, 0, kQuiet)) << "mode 6 shares nothing";
    }

    {
        // From here on the existing file is empty; the later blocks need only that it exists.
        FileHandle created = OpenFileMode(existing, 1, kQuiet);
        ASSERT_TRUE(created);
        EXPECT_EQ(FileSize(existing, kQuiet), 0) << "create always truncates";
        EXPECT_FALSE(OpenFileMode(existing, 0, kQuiet)) << "mode 1 shares nothing";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    {
        // Opens only because the block above has closed its handle, which shared nothing.
        FileHandle reader = OpenFileMode(existing, 0, kQuiet);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(OpenFileMode(existing, 0, kQuiet)) << "readers share with readers";
        EXPECT_FALSE(OpenFileMode(existing, 3, kQuiet)) << "a reader shares no writing";
    }
    {
        // The file is still missing at this point, as no earlier step created it, so success means
        // that this open did.
        FileHandle created = OpenFileMode(missing, 2, kQuiet);
        EXPECT_TRUE(created) << "open always creates";
    }
    EXPECT_TRUE(test::FileExists(missing));
}

TEST(FilesTest, WriteInPartsWritesEveryByteInOrder) {
    TempFolder root;
    const std::wstring path = root / L"部分.bin";
    std::vector<std::uint8_t> expected;
    {
        FileHandle file = OpenFileMode(path, kModeCreate, kQuiet);
        ASSERT_TRUE(file);
        // The lengths cover nothing, a single byte, exactly one part, one byte over, and three
        // full parts with a rest of 7 bytes.
        for (const DWORD length : {DWORD{0}, DWORD{1}, kWritePartBytes, kWritePartBytes + 1, 3 * kWritePartBytes + 7}) {
            // Builds a pattern as long as the file will be and takes its tail, so each part starts
            // at the offset where it will lie in the file. With every part starting at the
            // pattern's beginning, mixed-up parts would be harder to notice.
            const std::vector<std::uint8_t> bytes = Bytes(length + expected.size());
            const std::vector<std::uint8_t> part(bytes.end() - length, bytes.end());
            DWORD written = 0;
            EXPECT_TRUE(WriteInParts(file.Get(), part.data(), length, written)) << length;
            EXPECT_EQ(written, length);
            expected.insert(expected.end(), part.begin(), part.end());
        }
    }
    // Read after the block has closed the writer, since its mode shares nothing.
    EXPECT_EQ(test::ReadBytes(path), expected);

    // A handle open only for reading: the failure's code is left for the caller.
    FileHandle reading = OpenFileMode(path, kModeRead, kQuiet);
    ASSERT_TRUE(reading);
    // Starts at 7 to show that a failed write sets the count to 0 and does not leave the old
    // number standing.
    DWORD written = 7;
    EXPECT_FALSE(WriteInParts(reading.Get(), expected.data(), 10, written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(written, 0u);
}

TEST(FilesTest, FileTimesRoundTrip) {
    TempFolder root;
    const std::wstring path = root / L"時刻.bin";
    WriteBytes(path, Bytes(8));
    // 2001-09-09 01:46:40 UTC, 2011-01-01 and 2020-01-01, whole seconds.
    auto fromUnix = [](std::uint64_t seconds) {
        // A FILETIME counts steps of 100 ns from 1601, ten million to the second, and the constant
        // is the distance from 1601 to 1970. Unix second 1 therefore becomes 116444736010000000.
        const std::uint64_t ticks = seconds * 10000000ULL + 116444736000000000ULL;
        // The first cast keeps the low 32 bits, the shift brings down the high ones.
        return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    };
    // Three different times, so that a mix-up of the fields shows.
    const FileTimes wanted{fromUnix(1000000000), fromUnix(1293840000), fromUnix(1577836800)};
    {
        FileHandle file = OpenFileMode(path, 3, kQuiet);
        ASSERT_TRUE(SetFileTimes(file.Get(), wanted, kQuiet));
    }
    FileTimes read;
    {
        FileHandle file = OpenFileMode(path, 0, kQuiet);
        ASSERT_TRUE(GetFileTimes(file.Get(), read, kQuiet));
    }
    EXPECT_EQ(CompareFileTime(&read.written, &wanted.written), 0);
    EXPECT_EQ(CompareFileTime(&read.accessed, &wanted.accessed), 0);
    EXPECT_EQ(FileModifiedTime(path), 1577836800u);
    // 0 stands for failure here, unlike the -1 of FileSize.
    EXPECT_EQ(FileModifiedTime(root / L"無い"), 0u);
    std::vector<FileEntry> entries;
    ASSERT_TRUE(EnumerateEntries(root.Path(), L"*.*", entries, false, false, false));
    EXPECT_EQ(entries.at(0).written, 1577836800u);

    FileTimes untouched;
    // The report flag is on here: a message box would stop the run, so merely coming back shows
    // that a missing handle is passed over silently.
    EXPECT_FALSE(GetFileTimes(nullptr, untouched, true)) << "no handle: false without a message";
    EXPECT_FALSE(GetFileTimes(INVALID_HANDLE_VALUE, untouched, true));
    EXPECT_FALSE(SetFileTimes(nullptr, wanted, true));
}

}  // namespace
}  // namespace quendra

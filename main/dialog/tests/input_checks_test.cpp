// The checks before a split and the information lines, on real folders with the file-system seam.
#include <gtest/gtest.h>

#include <windows.h>

#include "main/dialog/input_checks.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/volume.h"
#include "tests/support/test_support.h"

namespace quendra::app {
namespace {

namespace support = quendra::test;

// Fixture with a source file, a source folder and a destination that all exist, so settings_
// passes the checks as it stands. The tests vary copies of it, one fault or file system at a time.
class Checks : public ::testing::Test {
protected:
    void SetUp() override {
        // 1536 * 1024 bytes are 1.5 MB, which the information line shows as 1.50 MB.
        support::WriteBytes(data_ / L"元 ファイル.bin", support::PatternBytes(1536 * 1024));
        CreateDirectoryW((data_ / L"元 フォルダ").c_str(), nullptr);
        CreateDirectoryW((data_ / L"保存先").c_str(), nullptr);
        settings_.srcFile = data_ / L"元 ファイル.bin";
        settings_.srcFolder = data_ / L"元 フォルダ";
        settings_.savFolder = data_ / L"保存先\\";
    }
    // The seam is set through a free function and not held by the fixture, so one left in place
    // would answer in the tests that follow.
    void TearDown() override { SetVolumeFileSystemSeam(nullptr); }
    // Makes the seam report the given file system for whatever path it is asked about. Unknown
    // also clears known, as for a volume that gives no answer.
    void UseFileSystem(FileSystemType type, int fatSubtype = 0) {
        SetVolumeFileSystemSeam([type, fatSubtype](const std::wstring&) {
            VolumeFileSystem fileSystem;
            fileSystem.known = type != FileSystemType::Unknown;
            fileSystem.type = type;
            fileSystem.fatSubtype = fatSubtype;
            return fileSystem;
        });
    }

    support::TempFolder data_{L"検査"};
    AppSettings settings_;
};

// Two of the cases have more than one fault and so pin the order: the source is checked before the
// destination, and only the first message is reported.
TEST_F(Checks, MessagesInTheirOrder) {
    struct Case {
        const char* name;
        void (*change)(AppSettings&, const std::wstring& data);
        std::wstring message;
        bool mayStart;
    };
    const Case cases[] = {
        {"ready", [](AppSettings&, const std::wstring&) {}, L"", true},
        {"empty source, also without a destination",
         [](AppSettings& s, const std::wstring&) {
             // Source and destination are both empty; the message about the source has to win.
             s.srcFile.clear();
             s.savFolder.clear();
         },
         L"作業元が指定されていません", false},
        {"missing file",
         [](AppSettings& s, const std::wstring& d) {
             // The missing file is reported although the destination is empty as well.
             s.srcFile = d + L"無い.bin";
             s.savFolder.clear();
         },
         L"作業元ファイルが存在しません", false},
        {"missing folder",
         [](AppSettings& s, const std::wstring& d) {
             s.srcKind = 1;
             s.srcFolder = d + L"無い";
         },
         L"作業元フォルダが存在しません", false},
        {"no destination", [](AppSettings& s, const std::wstring&) { s.savFolder.clear(); },
         L"保存先が指定されていません", false},
        {"no destination but its own folder",
         [](AppSettings& s, const std::wstring&) {
             s.savFolder.clear();
             // With the source's own folder as the destination, an empty savFolder is no fault.
             s.flgSame = true;
         },
         L"", true},
        {"a drive letter without a volume",
         [](AppSettings& s, const std::wstring&) { s.savFolder = support::AbsentDrive() + L"\\out\\"; },
         L"保存先ドライブが存在しません", false},
        {"missing destination folder: a warning",
         [](AppSettings& s, const std::wstring& d) { s.savFolder = d + L"新しい\\下\\"; }, L"保存先が存在しません",
         true},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so that no change reaches the next one.
        AppSettings settings = settings_;
        c.change(settings, data_.Path());
        const InputCheck check = CheckInputs(settings, L"256", nullptr);
        EXPECT_EQ(check.message, c.message) << c.name;
        EXPECT_EQ(check.mayStart, c.mayStart) << c.name;
        // The kind follows the message and not mayStart: the missing destination folder lets the
        // split start and is still shown as an error.
        EXPECT_EQ(check.messageKind, c.message.empty() ? kMessageInfo : kMessageError) << c.name;
    }
}

// With kind 0 the size comes from the preset's index, with kind 1 from the custom text. The custom
// rows stand on both sides of the limit: 4096 passes and 4097 is refused. The exFAT, NTFS and
// unknown rows take the preset that FAT refuses and pass.
TEST_F(Checks, FatLimitOnlyAboveFourGigabytes) {
    // The text names FAT32 whatever the FAT subtype is; the FAT16 row expects it too.
    const std::wstring fat = L"保存先のフォーマットが FAT32 のため、4096MB(4GB)より大きな分割サイズは指定できません";
    struct Case {
        FileSystemType type;
        int subtype;
        int32_t kind;
        int32_t preset;
        std::wstring custom;
        bool refused;
        std::wstring name;
    };
    const Case cases[] = {
        {FileSystemType::Fat, 3, 0, 7, L"", true, L"FAT32"},
        {FileSystemType::Fat, 3, 0, 6, L"", false, L"FAT32"},
        {FileSystemType::Fat, 1, 1, 4, L"4096", false, L"FAT12"},
        {FileSystemType::Fat, 2, 1, 4, L"4097", true, L"FAT16"},
        {FileSystemType::Fat, 0, 0, 11, L"", true, L""},
        {FileSystemType::ExFat, 0, 0, 11, L"", false, L"exFAT"},
        {FileSystemType::Ntfs, 0, 0, 11, L"", false, L"NTFS"},
        {FileSystemType::Unknown, 0, 0, 11, L"", false, L"不明"},
    };
    for (const Case& c : cases) {
        UseFileSystem(c.type, c.subtype);
        AppSettings settings = settings_;
        settings.kndSize = c.kind;
        settings.sctSize = c.preset;
        const InputCheck check = CheckInputs(settings, c.custom, nullptr);
        EXPECT_EQ(check.message == fat, c.refused) << c.name << " " << c.preset << " " << c.custom;
        EXPECT_EQ(check.mayStart, !c.refused) << c.name;
        // The disk line has to end with the format's name. The FAT row of subtype 0 has an empty
        // name, so there only the refusal counts.
        EXPECT_EQ(check.diskLine.substr(check.diskLine.size() - c.name.size()), c.name) << check.diskLine;
    }
}

// The disk line is taken apart from its fixed pieces: the lead, the free space, the total in
// brackets, the bus and the file system, as in "lead free (total), bus, NTFS".
TEST_F(Checks, InformationLinesLayout) {
    UseFileSystem(FileSystemType::Ntfs);
    const InputCheck check = CheckInputs(settings_, L"256", nullptr);
    EXPECT_EQ(check.fileLine, L"ファイル情報：1.50 MB ");
    // Free space moves on a shared disk; the layout does not.
    const std::wstring lead = L"ディスク情報：";
    // rfind from position 0 can only match at the start, so this means "begins with".
    ASSERT_EQ(check.diskLine.rfind(lead, 0), 0u);
    const size_t open = check.diskLine.find(L" (");
    const size_t close = check.diskLine.find(L"), ");
    ASSERT_NE(open, std::wstring::npos);
    ASSERT_NE(close, std::wstring::npos);
    // The total starts after the two characters of " (" and ends before the closing bracket.
    EXPECT_EQ(check.diskLine.substr(open + 2, close - open - 2),
              support::SizeTextByHand(support::FreeAndTotalBytes(settings_.savFolder).second));
    // The bus is whatever the system reports for the disk (Wine answers for some drives).
    const std::wstring bus = check.diskLine.substr(close + 3, check.diskLine.size() - close - 3 - 6);
    // What is left between "), " (3 characters) and ", NTFS" (6 characters) is the bus name.
    EXPECT_TRUE(bus == L"不明" || bus == L"SCSI" || bus == L"ATA" || bus == L"SerialATA" || bus == L"Virtual") << bus;
    EXPECT_EQ(check.diskLine.substr(check.diskLine.size() - 6), L", NTFS");

    // A folder source has no size; the lines are made after a failed check too.
    AppSettings folder = settings_;
    folder.srcKind = 1;
    EXPECT_EQ(CheckInputs(folder, L"256", nullptr).fileLine, L"ファイル情報：");
    AppSettings missing = settings_;
    missing.srcFile = data_ / L"無い.bin";
    const InputCheck failed = CheckInputs(missing, L"256", nullptr);
    EXPECT_EQ(failed.fileLine, L"ファイル情報：");
    // The bracket shows that the disk was still asked for its sizes although the source check
    // failed.
    EXPECT_NE(failed.diskLine.find(L" ("), std::wstring::npos);
    EXPECT_EQ(failed.diskLine.substr(failed.diskLine.size() - 6), L", NTFS");
    // Without a destination there is nothing to ask.
    AppSettings none = settings_;
    none.savFolder.clear();
    EXPECT_EQ(CheckInputs(none, L"256", nullptr).diskLine, L"ディスク情報：不明");
}

// Three checks give two calls: the one without a source ends before the watch is renewed. The
// callback gets the destination's drive, or an empty text for a network path, which has no drive
// letter.
TEST_F(Checks, TheWatchIsRenewedOnceTheSourceExists) {
    std::vector<std::wstring> drives;
    auto rewatch = [&drives](const std::wstring& drive) { drives.push_back(drive); };
    CheckInputs(settings_, L"256", rewatch);
    AppSettings missing = settings_;
    missing.srcFile.clear();
    CheckInputs(missing, L"256", rewatch);
    AppSettings network = settings_;
    network.savFolder = L"\\\\server\\share\\dir\\";
    CheckInputs(network, L"256", rewatch);
    ASSERT_EQ(drives.size(), 2u);
    // The first two characters of a local path are the drive letter and its colon.
    EXPECT_EQ(drives[0], settings_.savFolder.substr(0, 2));
    EXPECT_EQ(drives[1], L"");
}

// The identity is a byte array of little-endian words, so word 76 lies in bytes 152 and 153. A
// word of 0 or FFFF leaves the reported bus type as it is; 06 01, which is 0106, turns types 3, 1
// and 0 into 11.
TEST(BusTypes, SerialAtaByItsIdentifyWord) {
    AtaIdentity identity{};
    // Without an identity the reported type stays.
    EXPECT_EQ(ShownBusType(3, nullptr), 3);
    EXPECT_EQ(ShownBusType(1, &identity), 1);  // word 76 is 0
    identity[152] = 0xFF;
    identity[153] = 0xFF;
    EXPECT_EQ(ShownBusType(3, &identity), 3);  // FFFF: no answer
    identity[152] = 0x06;
    identity[153] = 0x01;
    EXPECT_EQ(ShownBusType(3, &identity), 11);  // an ATA disk that is SATA
    EXPECT_EQ(ShownBusType(1, &identity), 11);
    EXPECT_EQ(ShownBusType(0, &identity), 11);
    identity[152] = identity[153] = 0;
    // Byte 151 is the upper half of word 75, so a reader that is off by one word would answer 11
    // here.
    identity[151] = 0x06;  // word 75 is not the capabilities word
    EXPECT_EQ(ShownBusType(3, &identity), 3);
}

// 15 still has a name; 16 and -1 lie outside the named types and have to give the same text as 0
// instead of reading past them.
TEST(BusTypes, Names) {
    EXPECT_EQ(BusTypeName(1), L"SCSI");
    EXPECT_EQ(BusTypeName(7), L"USB");
    EXPECT_EQ(BusTypeName(11), L"SerialATA");
    EXPECT_EQ(BusTypeName(15), L"FileBackedVirtual");
    EXPECT_EQ(BusTypeName(0), L"不明");
    EXPECT_EQ(BusTypeName(16), L"不明");
    EXPECT_EQ(BusTypeName(-1), L"不明");
}

}  // namespace
}  // namespace quendra::app

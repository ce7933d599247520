/*
 * Checks the readers of version resources, the program environment and the host system against the
 * running test program itself. The expected texts and numbers are those in the test executable's
 * own resource, so the two must change together. The module path found by ReadVersionInfo is also
 * the input for ReadProgramEnvironment, and ReadSystemInfo is called before the queries that take
 * no record.
 */
#include "shared/version_info.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "shared/handle.h"
#include "shared/system_info.h"
#include "tests/support/test_support.h"

namespace quendra {
namespace {

TEST(VersionInfoTest, ReadsTheProgramsOwnResource) {
    const std::optional<VersionInfo> info = ReadVersionInfo(nullptr);
    ASSERT_TRUE(info);
    EXPECT_NE(info->modulePath.find(L"foundation_tests.exe"), std::wstring::npos) << info->modulePath;
    EXPECT_EQ(info->fileVersion, (std::array<WORD, 4>{2, 2, 3, 10}));
    // The low word 0x0411 is the language and the high word 0x04B0 the code page, so the strings
    // below come from the block "041104b0".
    EXPECT_EQ(info->translation, 0x04B00411u);
    EXPECT_EQ(info->versionText, L"2.2.3.10");
    EXPECT_EQ(info->majorText, L"2");
    EXPECT_EQ(info->minorText, L"2");
    EXPECT_EQ(info->productName, L"Quendra");
    EXPECT_EQ(info->companyName, L"Quendra Project");
    EXPECT_EQ(info->legalCopyright, L"Copyright (C) 2026 Quendra Project");
    EXPECT_EQ(info->productVersion, L"2.2.3.10");
    EXPECT_EQ(info->fileVersionText, L"2.2.3.10");
    EXPECT_EQ(info->originalFileName, L"foundation_tests.exe");
    EXPECT_EQ(info->internalName, L"foundation_tests");
    EXPECT_EQ(info->fileDescription, L"Foundation tests");

    const std::optional<VersionInfo> byHandle = ReadVersionInfo(GetModuleHandleW(nullptr));
    ASSERT_TRUE(byHandle);
    EXPECT_EQ(byHandle->modulePath, info->modulePath);
}

TEST(VersionInfoTest, NoVersionResourceGivesNothing) {
    test::TempFolder folder;
    const std::wstring plain = folder / L"資料.bin";
    {
        // Opened with no sharing, so the handle has to be gone before the reads below; otherwise
        // they could fail for that reason and not for the absent resource.
        const FileHandle file(CreateFileW(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.Get(), "MZ no resource", 14, &written, nullptr));
    }
    EXPECT_FALSE(ReadFileVersionInfo(plain));
    EXPECT_FALSE(ReadFileVersionInfo(folder / L"無い.exe"));
    // No module is loaded at this address, so the name lookup fails and no file is ever looked at.
    EXPECT_FALSE(ReadVersionInfo(reinterpret_cast<HMODULE>(static_cast<intptr_t>(0x10))));
}

TEST(VersionInfoTest, ProgramEnvironment) {
    const std::optional<VersionInfo> info = ReadVersionInfo();
    ASSERT_TRUE(info);
    const std::optional<ProgramEnvironment> environment = ReadProgramEnvironment(info->modulePath);
    ASSERT_TRUE(environment);
    // Calling back() is valid here because the reader fails rather than return an empty folder.
    EXPECT_EQ(environment->currentFolder.back(), L'\\');
    EXPECT_EQ(environment->tempFolder.back(), L'\\');
    EXPECT_FALSE(environment->userName.empty());
    EXPECT_FALSE(environment->computerName.empty());
    // The high half of a FILETIME grows by one about every 430 seconds from 1601 on, so zero would
    // mean that the time was never filled in.
    EXPECT_NE(environment->writeTime.dwHighDateTime, 0u);
    EXPECT_NE(environment->creationTime.dwHighDateTime, 0u);

    // The file times are read last, so this fails after the folders and names have succeeded, and
    // still no partial result comes back.
    EXPECT_FALSE(ReadProgramEnvironment(info->modulePath + L".無い"));
}

// The project sets its Wine prefix to Windows 7 (tools/run-windows: winecfg /v win7), whatever release
// the installed Wine defaults to; Wine reports that as 7 SP1 workstation, edition type 28.
TEST(SystemInfoTest, ReadsTheHost) {
    ASSERT_TRUE(ReadSystemInfo(false));
    std::wstring servicePack;
    EXPECT_EQ(SystemName(&servicePack), L"Windows 7 Ultimate N");
    EXPECT_EQ(servicePack, L"(Service Pack 1)");
    EXPECT_EQ(SystemOrdinal(), 12);
    EXPECT_EQ(SystemMajor(), 6u);
    EXPECT_EQ(SystemMinor(), 1u);
    EXPECT_EQ(SystemBuild(), 7601u);
    EXPECT_EQ(CurrentSystemRecord().editionType, 28u);
    EXPECT_GT(NativeSystemInfo().dwNumberOfProcessors, 0u);
}

TEST(SystemInfoTest, MemoryStatus) {
    MEMORYSTATUSEX status;
    ASSERT_TRUE(MemoryStatus(status));
    // The test leaves dwLength unset: MemoryStatus has to fill it in, as the system call refuses a
    // record without its size.
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUSEX));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_EQ(TotalPhysicalMemory(), static_cast<int64_t>(status.ullTotalPhys));
    const int64_t availableMB = AvailablePhysicalMemoryMB();
    EXPECT_GT(availableMB, 0);
    // Rounding down to megabytes keeps the product at or below the exact byte count, and 64-bit
    // arithmetic keeps 8192 MB from overflowing.
    EXPECT_LE(availableMB * 1024 * 1024, TotalPhysicalMemory());
}

}  // namespace
}  // namespace quendra

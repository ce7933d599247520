/*
 * Builds system records by hand and checks the ordinal, name and build number derived from them,
 * so nothing here depends on the host. Nt and Win9x fill in the version fields; WithSuite and
 * WithR2 take a record by value and return the changed copy, which lets them wrap Nt inside a
 * single table row. The table sends each record through both SystemOrdinal and SystemName, and the
 * later tests cover the service pack output and the build number.
 */
#include "shared/system_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quendra {
namespace {

constexpr uint32_t kServer = 3;
constexpr uint32_t kDomainController = 2;

// The rows for releases before 6.0 leave editionType at 0; their names turn on the product type,
// the suite mask and the r2 flag instead.
SystemRecord Nt(uint32_t major, uint32_t minor, uint32_t productType, uint32_t editionType = 0) {
    SystemRecord record;
    record.platform = kPlatformNt;
    record.major = major;
    record.minor = minor;
    record.productType = productType;
    record.editionType = editionType;
    return record;
}

// The major number is 4 throughout, so the minor one tells the releases apart: 0 and 3 give
// Windows 95, 10 and 89 give 98, 90 gives Me. The letter in servicePack picks the variant, with or
// without spaces around it.
SystemRecord Win9x(uint32_t minor, const wchar_t* servicePack) {
    SystemRecord record;
    record.platform = kPlatformWindows9x;
    record.major = 4;
    record.minor = minor;
    record.servicePack = servicePack;
    return record;
}

SystemRecord WithSuite(SystemRecord record, uint32_t suiteMask) {
    record.suiteMask = suiteMask;
    return record;
}

SystemRecord WithR2(SystemRecord record) {
    record.r2 = true;
    return record;
}

TEST(SystemNameTest, OrdinalAndNameTable) {
    // Both records set only the platform and expect ordinal 0, yet win32s still has a full name
    // while platform 3 gets the bare prefix.
    SystemRecord win32s;
    win32s.platform = kPlatformWin32s;
    SystemRecord otherPlatform;
    otherPlatform.platform = 3;

    // A name ending in a space is intended: the release is known but the edition has no text for
    // that product, so edition 7 gives "Windows 7 " on a 6.1 workstation but "Standard Edition" on
    // a 6.2 server. Versions such as 5.3, 6.4 and 11.0 match no release and give ordinal 0, while
    // 10.1 falls to 98 for a workstation and 99 for a server.
    const struct {
        SystemRecord record;
        int ordinal;
        const wchar_t* name;
    } cases[] = {
        {Win9x(0, L""), 1, L"Windows 95"},
        {Win9x(0, L" A "), 1, L"Windows 95 A"},
        {Win9x(0, L" B "), 1, L"Windows 95 OSR1"},
        {Win9x(3, L" C "), 1, L"Windows 95 OSR2"},
        {Win9x(0, L"AC"), 1, L"Windows 95 A"},
        {Win9x(10, L""), 2, L"Windows 98"},
        {Win9x(10, L" A "), 2, L"Windows 98 SE"},
        {Win9x(89, L""), 2, L"Windows 98"},
        {Win9x(90, L""), 3, L"Windows Me"},
        {Nt(3, 51, kProductWorkstation), 4, L"Windows NT 3.51"},
        {Nt(4, 0, kProductWorkstation), 5, L"Windows NT 4.0"},
        {Nt(5, 0, kProductWorkstation), 6, L"Windows 2000 Professional"},
        {Nt(5, 0, kDomainController), 6, L"Windows 2000 Server"},
        {Nt(5, 1, kProductWorkstation), 7, L"Windows XP Professional"},
        {WithSuite(Nt(5, 1, kProductWorkstation), kSuitePersonal | 0x100), 7, L"Windows XP Home Edition"},
        {Nt(5, 1, kServer), 7, L"Windows XP Windows 2002 .NET Server"},
        {Nt(5, 2, kServer), 8, L"Windows Server 2003"},
        {WithR2(Nt(5, 2, kServer)), 9, L"Windows Server 2003 R2"},
        {Nt(5, 3, kServer), 0, L"Windows "},
        {Nt(6, 0, kProductWorkstation, 3), 10, L"Windows Vista Home Premium"},
        {Nt(6, 0, kServer, 8), 11, L"Windows Server 2008 Datacenter Edition"},
        {Nt(6, 1, kProductWorkstation, 28), 12, L"Windows 7 Ultimate N"},
        {Nt(6, 1, kProductWorkstation, 7), 12, L"Windows 7 "},
        {Nt(6, 1, kServer, 15), 13, L"Windows Server 2008 R2 Enterprise Edition for Itanium-based Systems"},
        {Nt(6, 1, kServer, 28), 13, L"Windows Server 2008 R2 "},
        {Nt(6, 2, kProductWorkstation, 100), 14, L"Windows 8 Single Language"},
        {Nt(6, 2, kServer, 7), 15, L"Windows Server 2012 Standard Edition"},
        {Nt(6, 3, kProductWorkstation, 48), 16, L"Windows 8.1 Professional"},
        {Nt(6, 3, kServer, 25), 17, L"Windows Server 2012 R2 Small Business Server Premium Edition"},
        {Nt(6, 4, kProductWorkstation, 48), 0, L"Windows "},
        {Nt(10, 0, kProductWorkstation, 4), 18, L"Windows 10 Enterprise"},
        {Nt(10, 0, kServer, 8), 19, L"Windows Server 2016 Datacenter Edition"},
        {Nt(10, 1, kProductWorkstation, 48), 98, L"Windows unknown Professional"},
        {Nt(10, 1, kDomainController), 99, L"Windows Server unknown "},
        {Nt(11, 0, kProductWorkstation, 48), 0, L"Windows "},
        {win32s, 0, L"Windows 3.1"},
        {otherPlatform, 0, L"Windows "},
    };
    for (const auto& c : cases) {
        // The ordinal alone would not tell which row failed, so the expected name is printed with
        // it.
        EXPECT_EQ(SystemOrdinal(c.record), c.ordinal) << testing::PrintToString(c.name);
        EXPECT_EQ(SystemName(c.record), c.name);
    }
}

TEST(SystemNameTest, ServicePackOnlyOnTheNtPlatform) {
    std::wstring servicePack = L"stale";
    SystemRecord seven = Nt(6, 1, kProductWorkstation, 28);
    seven.servicePack = L"Service Pack 1";
    EXPECT_EQ(SystemName(seven, &servicePack), L"Windows 7 Ultimate N");
    EXPECT_EQ(servicePack, L"(Service Pack 1)");

    seven.servicePack.clear();
    // The string still holds "(Service Pack 1)" from the call before, so an empty result shows
    // that it is overwritten, and that no empty brackets are written.
    SystemName(seven, &servicePack);
    EXPECT_EQ(servicePack, L"");

    // Made stale again to show that the output is cleared on 9x too, where the letter A goes into
    // the name instead.
    servicePack = L"stale";
    SystemName(Win9x(10, L" A "), &servicePack);
    EXPECT_EQ(servicePack, L"");
}

TEST(SystemNameTest, BuildKeepsTheLowWordOn9x) {
    SystemRecord me = Win9x(90, L"");
    // The high word repeats the version, 0x04 and 0x5A for 4.90; only the low word 0x0BB8, 3000,
    // is the build.
    me.build = 0x045A0BB8;
    EXPECT_EQ(SystemBuild(me), 0x0BB8u);
    SystemRecord seven = Nt(6, 1, kProductWorkstation);
    seven.build = 7601;
    EXPECT_EQ(SystemBuild(seven), 7601u);
}

}  // namespace
}  // namespace quendra

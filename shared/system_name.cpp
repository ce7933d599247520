/*
 * Turns a system record into a display name, an ordinal and a build number, without asking the
 * system anything. Both name and ordinal branch first on the platform and then on the version, and
 * for NT 6.0 and later they share one release table. The older versions are spelled out separately
 * in each, so a change to one of those branches has to be matched in the other. Versions that are
 * not recognised get ordinal 0 and no release name.
 */
#include "shared/system_name.h"

#include <string_view>

namespace quendra {

namespace {

// Pairs an edition number from GetProductInfo with the words that follow the release name.
struct Edition {
    uint32_t type;
    const wchar_t* name;
};

constexpr Edition kWorkstationEditions[] = {
    {1, L"Ultimate"},     {2, L"Home Basic"},     {3, L"Home Premium"},   {4, L"Enterprise"},
    {5, L"Home Basic N"}, {6, L"Business"},       {11, L"Starter"},       {16, L"Business N"},
    {26, L"Home Premium N"}, {27, L"Enterprise N"}, {28, L"Ultimate N"},  {47, L"Starter N"},
    {48, L"Professional"},   {49, L"Professional N"}, {98, L"N"},         {99, L"China"},
    {100, L"Single Language"},
};

// Kept apart from the workstation list because the product type decides which one is searched; a
// number found only in the other list gives no edition words.
constexpr Edition kServerEditions[] = {
    {7, L"Standard Edition"},
    {8, L"Datacenter Edition"},
    {9, L"Small Business Server"},
    {10, L"Enterprise Edition"},
    {15, L"Enterprise Edition for Itanium-based Systems"},
    {17, L"Web Server Edition"},
    {18, L"Cluster Server Edition"},
    {19, L"Home Server Edition"},
    {24, L"for Small Business Edition"},
    {25, L"Small Business Server Premium Edition"},
};

template <size_t N>
std::wstring_view EditionName(const Edition (&editions)[N], uint32_t type) {
    for (const Edition& edition : editions) {
        if (edition.type == type) return edition.name;
    }
    // An unlisted edition is no error: the name then consists of the release alone.
    return {};
}

bool IsWorkstation(const SystemRecord& record) { return record.productType == kProductWorkstation; }

bool Contains(const std::wstring& text, wchar_t c) { return text.find(c) != std::wstring::npos; }

// Vista to 10 share one pattern: an ordinal pair (workstation, server) and a name pair.
struct NtRelease {
    // The server ordinal is not stored, since it is the workstation ordinal plus one; new rows
    // must therefore leave the next number free. The names end in a space because the edition is
    // appended directly.
    uint32_t major;
    uint32_t minor;
    int workstationOrdinal;
    const wchar_t* workstationName;
    const wchar_t* serverName;
};

constexpr NtRelease kNtReleases[] = {
    {6, 0, 10, L"Vista ", L"Server 2008 "},
    {6, 1, 12, L"7 ", L"Server 2008 R2 "},
    {6, 2, 14, L"8 ", L"Server 2012 "},
    {6, 3, 16, L"8.1 ", L"Server 2012 R2 "},
    {10, 0, 18, L"10 ", L"Server 2016 "},
};
// Stands outside the table because it matches on the major version alone. Its ordinals are 98 for
// a workstation and 99 for a server.
constexpr NtRelease kUnknownNt10 = {10, 0, 98, L"unknown ", L"Server unknown "};

const NtRelease* FindNtRelease(const SystemRecord& record) {
    for (const NtRelease& release : kNtReleases) {
        if (release.major == record.major && release.minor == record.minor) return &release;
    }
    // Reached only after the exact matches, so 10.0 keeps its own row and other 10.x versions are
    // named unknown. A version such as 6.4 or 7.0 finds nothing.
    if (record.major == 10) return &kUnknownNt10;
    return nullptr;
}

std::wstring NtName(const SystemRecord& record) {
    const bool workstation = IsWorkstation(record);
    if (record.major <= 3) return L"NT 3.51";
    if (record.major == 4) return L"NT 4.0";
    if (record.major == 5) {
        switch (record.minor) {
        case 0:
            return workstation ? L"2000 Professional" : L"2000 Server";
        case 1:
            // Tested before the product type, because the Home Edition is told apart by the suite
            // mask and would otherwise be named Professional.
            if (record.suiteMask & kSuitePersonal) return L"XP Home Edition";
            return workstation ? L"XP Professional" : L"XP Windows 2002 .NET Server";
        case 2:
            return record.r2 ? L"Server 2003 R2" : L"Server 2003";
        default:
            return {};
        }
    }
    const NtRelease* release = FindNtRelease(record);
    if (!release) return {};
    if (workstation) {
        // Version 6.1 with edition 1 gives "7 Ultimate", to which SystemName adds "Windows " in
        // front.
        return release->workstationName + std::wstring(EditionName(kWorkstationEditions, record.editionType));
    }
    return release->serverName + std::wstring(EditionName(kServerEditions, record.editionType));
}

std::wstring Windows9xName(const SystemRecord& record) {
    const std::wstring& sp = record.servicePack;
    // The minor version separates the 9x line: up to 9 is 95, from 10 to 89 is 98, and 90 or more
    // is Me. The letter in the service pack text then picks the variant, and A is looked for
    // first.
    if (record.minor <= 9) {
        if (Contains(sp, L'A')) return L"95 A";
        if (Contains(sp, L'B')) return L"95 OSR1";
        if (Contains(sp, L'C')) return L"95 OSR2";
        return L"95";
    }
    if (record.minor < 90) return Contains(sp, L'A') ? L"98 SE" : L"98";
    return L"Me";
}

}  // namespace

int SystemOrdinal(const SystemRecord& record) {
    if (record.platform == kPlatformWindows9x) {
        if (record.minor <= 9) return 1;
        return record.minor < 90 ? 2 : 3;
    }
    // 0 stands for a system that is not recognised, Win32s included.
    if (record.platform != kPlatformNt) return 0;
    if (record.major <= 3) return 4;
    if (record.major == 4) return 5;
    if (record.major == 5) {
        switch (record.minor) {
        case 0:
            return 6;
        case 1:
            return 7;
        case 2:
            return record.r2 ? 9 : 8;
        default:
            return 0;
        }
    }
    const NtRelease* release = FindNtRelease(record);
    if (!release) return 0;
    // Version 6.1 gives 12 for a workstation and 13 for a server. Any product type other than
    // workstation counts as a server.
    return release->workstationOrdinal + (IsWorkstation(record) ? 0 : 1);
}

// A 9x build of 0x040A08AE gives 0x08AE, which is 2222; NT builds pass unchanged.
uint32_t SystemBuild(const SystemRecord& record) {
    // The 9x systems put their version into the high word of the build number.
    return record.platform == kPlatformWindows9x ? record.build & 0xFFFF : record.build;
}

std::wstring SystemName(const SystemRecord& record, std::wstring* servicePack) {
    // Cleared on entry, so the caller's string is empty rather than stale on the paths that do not
    // set it. On 9x the service pack letter is already worked into the name.
    if (servicePack) servicePack->clear();
    std::wstring name = L"Windows ";
    switch (record.platform) {
    case kPlatformWin32s:
        return name + L"3.1";
    case kPlatformWindows9x:
        return name + Windows9xName(record);
    case kPlatformNt:
        // Put in brackets for display, as in "(Service Pack 1)"; an empty service pack gives no
        // empty brackets.
        if (servicePack && !record.servicePack.empty()) *servicePack = L"(" + record.servicePack + L")";
        return name + NtName(record);
    default:
        return name;
    }
}

}  // namespace quendra

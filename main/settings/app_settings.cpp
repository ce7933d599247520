/*
 * Loads and saves the settings record as a three-section ini file through the Windows profile
 * functions. LoadSettings reads most keys over the value already in the record, so a caller can
 * start from DefaultSettings and let the file override what it holds; the stored password is
 * opened and an old-style source is sorted out on the way. SaveSettings first sees to the file's
 * encoding, then writes the same keys back and flushes. ProfileFile sits under both and turns
 * numbers and flags into text and back, so a key added to one function needs its twin in the
 * other.
 */
#include "main/settings/app_settings.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "main/settings/settings_values.h"
#include "shared/codepage.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/password_store.h"

namespace quendra::app {

namespace {

constexpr wchar_t kAppSection[] = L"AppEnviron";
constexpr wchar_t kSysSection[] = L"SysEnviron";
constexpr wchar_t kNotifySection[] = L"NotifyEnviron";
constexpr int kDocumentsFolder = 5;
constexpr DWORD kFirstReadChars = 512;
constexpr DWORD kMaxValueChars = 65536;

// Binds a path to typed reads and writes. The Read methods pass the current value as the fallback,
// so a missing key or file leaves it as it was.
class ProfileFile {
public:
    explicit ProfileFile(const std::wstring& path) : path_(path) {}

    std::wstring Text(const wchar_t* section, const wchar_t* key, const std::wstring& fallback) const {
        // The system cuts a value to the buffer and says so only by filling it: grow until it fits.
        for (DWORD size = kFirstReadChars;; size *= 2) {
            std::vector<wchar_t> buffer(size, L'\0');
            const DWORD length =
                GetPrivateProfileStringW(section, key, fallback.c_str(), buffer.data(), size, path_.c_str());
            // A cut value returns size - 1: 511 characters from a buffer of 512 make 512 < 512
            // false, and the read repeats with 1024. At 65536 the text is taken as it comes, which
            // ends the loop.
            if (length + 1 < size || size >= kMaxValueChars) return std::wstring(buffer.data(), length);
        }
    }
    void ReadText(const wchar_t* section, const wchar_t* key, std::wstring& value) const {
        value = Text(section, key, value);
    }
    void ReadInt(const wchar_t* section, const wchar_t* key, int32_t& value) const {
        value = ParseLeadingInt32(Text(section, key, std::to_wstring(value)));
    }
    void ReadFlag(const wchar_t* section, const wchar_t* key, bool& value) const {
        // Any number but 0 counts as set, so 2 reads as true.
        value = ParseLeadingInt32(Text(section, key, value ? L"1" : L"0")) != 0;
    }
    // Only the low 8 bits are kept.
    void ReadByte(const wchar_t* section, const wchar_t* key, uint8_t& value) const {
        // 300 becomes 44 and -1 becomes 255.
        value = static_cast<uint8_t>(ParseLeadingInt32(Text(section, key, std::to_wstring(value))) & 0xFF);
    }

    void WriteText(const wchar_t* section, const wchar_t* key, const std::wstring& value) const {
        // An empty value still writes the key; a null pointer here would delete it instead.
        WritePrivateProfileStringW(section, key, value.c_str(), path_.c_str());
    }
    void WriteInt(const wchar_t* section, const wchar_t* key, int32_t value) const {
        WriteText(section, key, std::to_wstring(value));
    }
    void WriteFlag(const wchar_t* section, const wchar_t* key, bool value) const {
        WriteText(section, key, value ? L"1" : L"0");
    }

private:
    std::wstring path_;
};

// The profile functions write a new file in the ANSI code page, and keep a file that already
// starts with the UTF-16 byte order mark in UTF-16: so the file is made (or turned) UTF-16 first,
// and paths outside the code page survive.
void MakeUnicodeFile(const std::wstring& path) {
    // Whatever the system still holds of the file goes to disk before it is read here.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
    // Stays empty for a file that does not exist yet, which is then created with the mark alone.
    std::wstring text;
    if (PathExists(path)) {
        FileHandle file = OpenFileMode(path, kModeRead, false);
        if (!file) return;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 16 * 1024 * 1024) return;
        std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        if (!bytes.empty() && !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
            return;
        bytes.resize(read);
        // Already UTF-16 little-endian: nothing to convert, and these bytes must not go through
        // the ANSI conversion below.
        if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return;
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            text = Utf8ToWide(std::string_view(bytes).substr(3)).value_or(std::wstring());
        } else {
            text = AnsiToWide(bytes).value_or(std::wstring());
        }
    }
    // Reached only once the old content is in memory, as the file is now written afresh; the read
    // handle ended with its block.
    FileHandle file = OpenFileMode(path, kModeCreate, false);
    if (!file) return;
    // U+FEFF lands on disk as the bytes FF FE, the mark tested above. The length below is in
    // bytes, so two characters of text make 6.
    std::wstring content = L"\xFEFF" + text;
    DWORD written = 0;
    WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size() * sizeof(wchar_t)), &written, nullptr);
}

// Tries the protected form first. A value that looks protected but does not open gives an empty
// password, so that its protected text is not taken for the password.
std::wstring OpenStoredPassword(const std::wstring& value) {
    if (value.empty()) return {};
    if (auto password = OpenProtectedPassword(value)) return *password;
    if (LooksProtected(value)) return {};
    // Typed into the file by hand: the password as it stands.
    return value;
}

// Older files kept either kind of source in SrcFile, so IsFolder decides which it is and replaces
// the SrcKind just read. A folder moves to srcFolder and srcFile is emptied; a file stays put.
void MoveOldSource(AppSettings& settings, const std::array<int32_t, 4>& version) {
    if (!NeedsSourceMigration(version)) return;
    settings.srcKind = IsFolder(settings.srcFile) ? 1 : 0;
    if (settings.srcKind == 1) {
        settings.srcFolder = settings.srcFile;
        settings.srcFile.clear();
    }
}

}  // namespace

AppSettings DefaultSettings() {
    // The other defaults come from the member initialisers in AppSettings.
    AppSettings settings;
    settings.savFolder = SpecialFolderPath(kDocumentsFolder);
    return settings;
}

void LoadSettings(const std::wstring& path, AppSettings& s) {
    const ProfileFile file(path);
    // No Version gives four zeros, which NeedsSourceMigration treats as an old file.
    const auto version = ParseVersionText(file.Text(kAppSection, L"Version", L""));

    file.ReadText(kSysSection, L"SrcFile", s.srcFile);
    file.ReadText(kSysSection, L"SrcFolder", s.srcFolder);
    file.ReadText(kSysSection, L"SavFolder", s.savFolder);
    file.ReadInt(kSysSection, L"SrcKind", s.srcKind);
    file.ReadFlag(kSysSection, L"FlgUnder", s.flgUnder);
    file.ReadFlag(kSysSection, L"FlgSame", s.flgSame);
    file.ReadInt(kSysSection, L"KndSize", s.kndSize);
    file.ReadInt(kSysSection, L"SctSize", s.sctSize);
    file.ReadText(kSysSection, L"DivSize", s.divSize);
    file.ReadFlag(kSysSection, L"ChkBat", s.chkBat);
    file.ReadFlag(kSysSection, L"ChkVfy", s.chkVfy);
    file.ReadFlag(kSysSection, L"ChkSrc", s.chkSrc);
    file.ReadFlag(kSysSection, L"ChkEst", s.chkEst);
    file.ReadFlag(kSysSection, L"ChkSam", s.chkSam);
    file.ReadFlag(kSysSection, L"ChkDsp", s.chkDsp);
    file.ReadFlag(kSysSection, L"ChkCls", s.chkCls);
    file.ReadText(kSysSection, L"ClsTime", s.clsTime);
    file.ReadInt(kSysSection, L"SctPty", s.sctPty);
    file.ReadInt(kSysSection, L"SctDwn", s.sctDwn);
    file.ReadText(kSysSection, L"BufSize", s.bufSize);
    file.ReadFlag(kSysSection, L"ChkSum", s.chkSum);
    file.ReadFlag(kSysSection, L"ChkLog", s.chkLog);
    file.ReadFlag(kSysSection, L"ChkPwd", s.chkPwd);
    // The fallback is empty here, not the current value: without the key the password ends up
    // empty.
    s.strPwd = OpenStoredPassword(file.Text(kSysSection, L"StrPwd", L""));
    // Both coordinates or neither: a text that does not parse keeps the position the record had.
    if (const auto position = ParsePositionText(file.Text(kSysSection, L"WinPos", L""))) {
        s.runnerLeft = (*position)[0];
        s.runnerTop = (*position)[1];
    }
    file.ReadInt(kSysSection, L"KndPwd", s.kndPwd);
    file.ReadInt(kSysSection, L"SctRcv", s.sctRcv);
    // The file can hold any number, so 12 becomes 9 and -3 becomes 0.
    s.sctRcv = std::clamp(s.sctRcv, 0, kMostLostPieces);

    file.ReadByte(kNotifySection, L"MaxRun", s.maxRun);
    file.ReadByte(kNotifySection, L"Timer", s.timer);
    file.ReadByte(kNotifySection, L"SkipError", s.skipError);
    file.ReadInt(kNotifySection, L"Ended", s.ended);
    file.ReadText(kNotifySection, L"MovePath", s.movePath);
    if (const auto widths = ParseListColumnText(file.Text(kNotifySection, L"ListColumn", L"")))
        s.listColumn = *widths;

    // Runs last, because it rewrites srcKind, srcFile and srcFolder, which the reads above would
    // otherwise overwrite.
    MoveOldSource(s, version);
}

void SaveSettings(const std::wstring& path, const AppSettings& s, const ProgramIdentity& identity) {
    // Must precede the first write, since the profile functions keep the encoding they find.
    MakeUnicodeFile(path);
    const ProfileFile file(path);
    file.WriteText(kAppSection, L"Title", identity.title);
    // The next load checks this: from 1.5 on, the source fields are taken as written.
    file.WriteText(kAppSection, L"Version", identity.version);
    file.WriteText(kAppSection, L"Creator", identity.creator);

    file.WriteText(kSysSection, L"SrcFile", s.srcFile);
    file.WriteText(kSysSection, L"SrcFolder", s.srcFolder);
    file.WriteText(kSysSection, L"SavFolder", s.savFolder);
    file.WriteInt(kSysSection, L"SrcKind", s.srcKind);
    file.WriteFlag(kSysSection, L"FlgUnder", s.flgUnder);
    file.WriteFlag(kSysSection, L"FlgSame", s.flgSame);
    file.WriteInt(kSysSection, L"KndSize", s.kndSize);
    file.WriteInt(kSysSection, L"SctSize", s.sctSize);
    file.WriteText(kSysSection, L"DivSize", s.divSize);
    file.WriteFlag(kSysSection, L"ChkBat", s.chkBat);
    file.WriteFlag(kSysSection, L"ChkVfy", s.chkVfy);
    file.WriteFlag(kSysSection, L"ChkSrc", s.chkSrc);
    file.WriteFlag(kSysSection, L"ChkEst", s.chkEst);
    file.WriteFlag(kSysSection, L"ChkSam", s.chkSam);
    file.WriteFlag(kSysSection, L"ChkDsp", s.chkDsp);
    file.WriteFlag(kSysSection, L"ChkCls", s.chkCls);
    file.WriteText(kSysSection, L"ClsTime", s.clsTime);
    file.WriteInt(kSysSection, L"SctPty", s.sctPty);
    file.WriteInt(kSysSection, L"SctDwn", s.sctDwn);
    file.WriteText(kSysSection, L"BufSize", s.bufSize);
    file.WriteFlag(kSysSection, L"ChkSum", s.chkSum);
    file.WriteFlag(kSysSection, L"ChkLog", s.chkLog);
    file.WriteFlag(kSysSection, L"ChkPwd", s.chkPwd);
    // Never the password itself: when the system cannot protect it, nothing is kept.
    file.WriteText(kSysSection, L"StrPwd", s.strPwd.empty() ? std::wstring() : ProtectForUser(s.strPwd));
    file.WriteText(kSysSection, L"WinPos", PositionText(s.runnerLeft, s.runnerTop));
    file.WriteInt(kSysSection, L"KndPwd", s.kndPwd);
    file.WriteInt(kSysSection, L"SctRcv", s.sctRcv);

    file.WriteInt(kNotifySection, L"MaxRun", s.maxRun);
    file.WriteInt(kNotifySection, L"Timer", s.timer);
    file.WriteInt(kNotifySection, L"SkipError", s.skipError);
    file.WriteInt(kNotifySection, L"Ended", s.ended);
    file.WriteText(kNotifySection, L"MovePath", s.movePath);
    file.WriteText(kNotifySection, L"ListColumn", ListColumnText(s.listColumn));
    // On disk now, so that a reader of the file (another start, a copy) sees the whole record.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
}

}  // namespace quendra::app

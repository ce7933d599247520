// What the tests of the real Quendra.exe's dialog share: a split job chosen through its controls, and
// the values of its settings file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "main/main_res.h"
#include "main/settings/app_settings.h"
#include "main/tests/main_harness.h"

namespace quendra::app::dialog_test {

namespace support = quendra::test;
using test::MainProgram;
using test::StartFolder;

inline constexpr size_t kMB = 1 << 20;

inline std::wstring IniValue(const StartFolder& start, const wchar_t* section, const wchar_t* key) {
    wchar_t value[4096] = {};
    GetPrivateProfileStringW(section, key, L"\x01", value, 4096, (start / kSettingsFileName).c_str());
    return value;
}

inline bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// A source file and a destination folder, chosen in the dialog as a user does, with 1 MB pieces
// and no progress display (the runner then ends by itself).
struct SplitJob {
    support::TempFolder source{L"作業元 データ"};
    support::TempFolder destination{L"保存先 フォルダ"};
    std::wstring name = L"動画 サンプル.avi";
    std::vector<uint8_t> data = support::PatternBytes(2 * kMB + 100, 7);

    SplitJob() { support::WriteBytes(source / name, data); }
    std::wstring SourceFile() const { return source / name; }

    void ChooseIn(const MainProgram& program, bool showProgress = false) const {
        program.Enter(IDC_SOURCE_PATH, SourceFile());
        program.Enter(IDC_DESTINATION, destination.Path());
        program.Click(IDC_SIZE_CUSTOM);
        program.Enter(IDC_CUSTOM_SIZE, L"1");
        if (program.Checked(IDC_SHOW_PROGRESS) != showProgress) program.Click(IDC_SHOW_PROGRESS);
    }
    bool Split() const { return support::FileExists(destination / (name + L".003")); }
};

}  // namespace quendra::app::dialog_test

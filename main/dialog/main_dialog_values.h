// The values of dialog 102's controls that its set-up and its handlers share: the check boxes that
// only set their flag and the buffer size's text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "main/main_res.h"
#include "main/settings/app_settings.h"

namespace quendra::app {

inline constexpr wchar_t kAutoBufferText[] = L"自動";

// The check boxes that only set their flag.
inline constexpr std::array<std::pair<int, bool AppSettings::*>, 8> kPlainFlags{{
    {IDC_RESTORE_TOOL, &AppSettings::chkBat},
    {IDC_VERIFY, &AppSettings::chkVfy},
    {IDC_COPY_SMALL, &AppSettings::chkSrc},
    {IDC_CONFIRM_EXISTING, &AppSettings::chkEst},
    {IDC_SHOW_PROGRESS, &AppSettings::chkDsp},
    {IDC_SKIP_SAME, &AppSettings::chkSam},
    {IDC_RESTORE_INFO, &AppSettings::chkSum},
    {IDC_WRITE_LOG, &AppSettings::chkLog},
}};

// 0 stands for the runner's own choice.
inline std::wstring BufferText(int32_t megabytes) {
    return megabytes == 0 ? kAutoBufferText : std::to_wstring(megabytes);
}

}  // namespace quendra::app

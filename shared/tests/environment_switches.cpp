// The test builds' answer: the switches from the environment.
#include <windows.h>

#include "shared/test_switches.h"

namespace quendra {

namespace {

const wchar_t* VariableName(TestSwitch which) {
    switch (which) {
        case TestSwitch::VolumeFileSystems:
            return L"QUENDRA_TEST_VOLUME_FS";
        case TestSwitch::ProgressPaused:
            return L"QUENDRA_TEST_PROGRESS_PAUSED";
        case TestSwitch::PauseVerification:
            return L"QUENDRA_TEST_PAUSE_VERIFICATION";
    }
    return L"";
}

}  // namespace

std::wstring TestSwitchText(TestSwitch which) {
    const wchar_t* name = VariableName(which);
    // Without a buffer the call returns the needed length including the terminating zero, so 0
    // means the variable is not set.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring text(size, L'\0');
    // This time the count leaves out the zero: a two-character value allocates three and is cut
    // back to two. A variable set to nothing ends up as empty text, like an unset one.
    text.resize(GetEnvironmentVariableW(name, text.data(), size));
    return text;
}

}  // namespace quendra

// What watch mode needs of the main dialog that owns it.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "main/watch/set_check.h"

namespace quendra::watch {

// The watch-mode settings, as the dialog's settings record holds them.
struct WatchSettings {
    int maxRun = 2;
    int timer = 1;
    bool skipError = false;
    int ended = 1;  // 0 Delete, 1 Move (EndedActionOf reads it)
    std::wstring movePath;
    std::array<int, 5> listColumns{42, 42, 248, 74, 120};
};

// What one watch-mode run is given, read from the settings at its dispatch.
struct WatchRunPlan {
    std::wstring options;         // the options of a watch-mode run, each followed by a blank
    bool handOverFailed = false;  // the password goes to the runner but its hand-over file could not be written
    SetRules rules;               // what the run's set holds when it is whole
};

class WatchHost {
public:
    virtual ~WatchHost() = default;
    virtual HWND DialogWindow() = 0;
    virtual WatchSettings GetWatchSettings() = 0;
    virtual void SetWatchSettings(const WatchSettings& settings) = 0;
    virtual std::wstring SourceFolder() = 0;  // SrcFolder
    virtual bool SubFolders() = 0;            // FlgUnder
    virtual std::wstring StartFolder() = 0;   // with a trailing backslash
    // The pieces of the runner's command line: the quoted runner path, the plan of a watch-mode run
    // (this also hands the password over), and the destination folder.
    virtual std::wstring QuotedRunnerPath() = 0;
    virtual WatchRunPlan PlanWatchRun() = 0;
    virtual std::wstring DestinationFolder() = 0;
    virtual void SaveSettings() = 0;
    virtual void RefreshDialog() = 0;
    virtual void SetMessage(const std::wstring& text, int kind) = 0;  // 0 normal, 1 info, 2 error
};

}  // namespace quendra::watch

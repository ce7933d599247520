// What watch mode needs of the main dialog that owns it.
#pragma once

#include <windows.h>

#include <array>
#include <string>

namespace quendra::watch {

// The watch-mode settings, as the dialog's settings record holds them.
struct WatchSettings {
    int maxRun = 2;
    int timer = 1;
    bool skipError = false;
    int ended = 1;  // 0 Delete, 1 Move
    std::wstring movePath;
    std::array<int, 5> listColumns{42, 42, 248, 74, 120};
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
    // The pieces of the runner's command line: the quoted runner path, the options of a watch-mode run
    // (this also hands the password over), and the destination folder.
    virtual std::wstring QuotedRunnerPath() = 0;
    virtual std::wstring WatchRunOptions() = 0;
    virtual std::wstring DestinationFolder() = 0;
    virtual void SaveSettings() = 0;
    virtual void RefreshDialog() = 0;
    virtual void SetMessage(const std::wstring& text, int kind) = 0;  // 0 normal, 1 info, 2 error
};

}  // namespace quendra::watch

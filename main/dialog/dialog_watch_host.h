// Watch mode plugged into the main dialog: the dialog's settings, messages and command-line pieces
// seen through the watch mode's host interface.
#pragma once

#include <string>

#include "main/watch/watch_host.h"
#include "main/watch/watch_mode.h"

namespace quendra::app {

class MainDialog;

class DialogWatchHost : public watch::WatchHost {
public:
    explicit DialogWatchHost(MainDialog& dialog) : dialog_(dialog) {}

    HWND DialogWindow() override;
    watch::WatchSettings GetWatchSettings() override;
    void SetWatchSettings(const watch::WatchSettings& settings) override;
    std::wstring SourceFolder() override;
    bool SubFolders() override;
    std::wstring StartFolder() override;
    std::wstring QuotedRunnerPath() override;
    watch::WatchRunPlan PlanWatchRun() override;
    std::wstring DestinationFolder() override;
    void SaveSettings() override;
    void RefreshDialog() override;
    void SetMessage(const std::wstring& text, int kind) override;

private:
    MainDialog& dialog_;
};

// The dialog's watch mode with its host.
class DialogWatch {
public:
    explicit DialogWatch(MainDialog& dialog) : host_(dialog), mode_(host_) {}
    watch::WatchMode& Mode() { return mode_; }

private:
    DialogWatchHost host_;
    watch::WatchMode mode_;
};

}  // namespace quendra::app

// The main dialog's icon in the notification area while it is minimised, and the tray menu 133.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <string>

namespace quendra::app {

inline constexpr UINT kTrayCallbackMessage = 32868;
inline constexpr UINT kTrayIconId = 0;

// The shell's side of the icon; a test gives its own.
class TrayShell {
public:
    virtual ~TrayShell() = default;
    // Each returns success; on failure error holds the system's last error (which may be 0).
    virtual bool AddIcon(uint32_t& error) = 0;
    virtual bool ModifyIcon() = 0;
    virtual void DeleteIcon() = 0;
};

// The icon 128 with its tip, owned by the dialog, in the shell's version 3 layout.
class ShellTray : public TrayShell {
public:
    ShellTray(HWND owner, HICON icon, const std::wstring& tip);
    bool AddIcon(uint32_t& error) override;
    bool ModifyIcon() override;
    void DeleteIcon() override;

private:
    NOTIFYICONDATAW data_{};
};

struct TrayRetry {
    int waitMs = 5000;                         // between two tries, on the owner's timer
    int tries = 6;                             // the retries after the first add
    std::function<void()> showFailureMessage;  // empty: the message box
};

enum class TrayOutcome { Added, Refused, Pending };

// Adds the icon. A time-out (or no error at all) gives Pending: the shell may be busy or starting,
// and the caller retries from its timer (RetryTrayIcon), so that a shell that never answers cannot
// hold the window's thread. Any other error shows the failure message unless failureShown says it
// was shown already in this program run, and gives Refused.
TrayOutcome AddTrayIcon(TrayShell& shell, bool& failureShown, const TrayRetry& retry = {});
// One retry: the shell is asked to modify the icon it may have added after all, then to add it again.
// triesLeft counts down; when it reaches 0 the failure message is shown (once per run) and the
// outcome is Refused.
TrayOutcome RetryTrayIcon(TrayShell& shell, int& triesLeft, bool& failureShown, const TrayRetry& retry = {});

inline constexpr wchar_t kTrayFailureMessage[] = L"タスクトレイにアイコンを登録できません";

// Tray menu commands (menu 133 of main_res.h, pop-up "Tray").
inline constexpr int kTrayExit = 32771;
inline constexpr int kTrayShowMain = 32772;
inline constexpr int kTrayStartWatching = 32773;
inline constexpr int kTrayStopWatching = 32774;
inline constexpr int kTrayHelp = 32775;
inline constexpr int kTrayAbout = 32776;

struct TrayMenuEnabling {
    bool startWatching = false;
    bool stopWatching = false;
};
// The watch items are usable only while the folder monitor runs, each in its own direction.
TrayMenuEnabling TrayMenuItemsEnabled(bool watching, bool monitorRunning);

}  // namespace quendra::app

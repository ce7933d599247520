// The frame around the main dialog: the tray icon and its menu, the About box of the system menu,
// help on F1, the end of the frame at the window's destruction, and what follows a split started
// from the dialog. The dialog keeps its settings, its ways of closing and its watch mode; it hands
// its window messages to HandleMessage first and answers through MainFrameHost.
#pragma once

#include <windows.h>

#include <memory>

#include "main/frame/app_record.h"
#include "main/frame/tray_icon.h"
#include "shared/handle.h"

namespace quendra::app {

// What the frame needs of the dialog. The watch answers default to "not watching" for a dialog
// without watch mode.
class MainFrameHost {
public:
    virtual ~MainFrameHost() = default;
    virtual void ExitProgram() = 0;          // the exit button's way: settings saved, watch mode left
    virtual void EndProgram() = 0;           // the orderly end after a run: closing flag, then the dialog ends
    virtual bool AutoClose() const = 0;      // "自動終了" (ChkCls)
    virtual int AfterRunAction() const = 0;  // "実行後処理" (SctDwn) as stored
    virtual bool Watching() const { return false; }
    virtual bool MonitorRunning() const { return false; }
    virtual void ToggleWatching() {}
};

class MainFrame {
public:
    MainFrame(HINSTANCE instance, const ApplicationRecord& record, MainFrameHost& host);
    ~MainFrame();
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    // From the dialog's initialisation, once its icons are set: the tray menu and the tray icon's
    // record (the small icon, else the big one).
    void Attach(HWND dialog, HICON bigIcon, HICON smallIcon);
    // Messages of the dialog: system commands (About, minimise), the tray icon's mouse events,
    // the tray menu's commands, F1, the minimised window's painting. True when handled.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
    bool HandleCommand(int id);
    // The tray icon's retry timer; true when the timer was the frame's.
    bool HandleTimer(UINT_PTR id);
    // From the dialog's destruction: the tray menu goes, and so does the icon.
    void HandleDestroy();

    // Opens start folder + "Quendra.chm"; "ヘルプファイルがありません" when the system cannot.
    bool ShowHelp();
    void ShowAbout();
    // Minimising: the icon goes into the tray and the window is hidden.
    void HideInTray();
    // The tray icon's double click and "メイン画面の表示": the icon goes and the window is back.
    void RestoreFromTray();
    // After a split started from the dialog; true when the program is ending.
    bool AfterRun(int exitCode);

private:
    void ShowTrayMenu(POINT position);
    void PaintMinimised();

    HINSTANCE instance_;
    const ApplicationRecord& record_;
    MainFrameHost& host_;
    HWND dialog_ = nullptr;
    HICON icon_ = nullptr;
    MenuHandle trayMenu_;
    std::unique_ptr<ShellTray> tray_;
    bool trayFailureShown_ = false;
    int trayTriesLeft_ = 0;
};

}  // namespace quendra::app

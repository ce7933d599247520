// The progress window of a long operation: one per process, on its own window thread, with painter
// threads for the clock, the picture bar with its counters, and the status line. The caller's thread
// only sets values and asks whether the user paused or cancelled.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace quendra {

// The program's own dialog template, its control ids and its two bar pictures.
struct ProgressLayout {
    int dialogId = 0;
    int firstLineId = 0;   // compacted path
    int secondLineId = 0;  // status text, painted
    int clockId = 0;       // painted
    int barId = 0;         // painted
    int cancelId = 0;
    int pauseId = 0;
    int primaryBarBitmap = 0;  // 300 x 27, 24 bits
    int secondaryBarBitmap = 0;
};

// Opens the (hidden) window; the optional caller flags are also written by the buttons. The resource
// instance is the given one, else the parent's, else the program's. Fails when a previous window does
// not go within about a second, or when the window or a painter cannot be started.
// With the test switch TestSwitch::ProgressPaused (test builds only), the window opens paused.
bool ProgressOpen(const ProgressLayout& layout, HWND parent, std::atomic<bool>* cancelFlag = nullptr,
                  std::atomic<bool>* pauseFlag = nullptr, HINSTANCE instance = nullptr);
void ProgressShow(const std::wstring& title);
void ProgressHide();
void ProgressClose();

void ProgressSetTitle(const std::wstring& title);
void ProgressSetVersion(const std::wstring& versionText);
// With wait, waits for a first-line update still on its way; without, drops this one instead.
void ProgressSetFirstLine(const std::wstring& text, bool wait);
void ProgressSetSecondLine(const std::wstring& text);  // at most 63 characters are kept
void ProgressSetCounts(uint64_t current, uint64_t total);
void ProgressAdd(uint64_t delta);
void ProgressSetSecondary(uint64_t value);
void ProgressStartClock();
void ProgressShowClock(bool show);
// Sets the enabled state of a button that is still enabled (in practice: disables it).
void ProgressDisableCancel(bool enable);
void ProgressDisablePause(bool enable);
void ProgressSetPauseCaptions(const std::wstring& pauseCaption, const std::wstring& resumeCaption);

// Pumps and waits in 250 ms steps while paused; true when cancelled. The flags outlive the window
// (the cancel button closes it) until the next ProgressOpen.
bool ProgressWaitWhilePaused();
bool ProgressCancelled();
bool ProgressPaused();
// Processes at most one waiting message of the calling thread.
void ProgressPump();

// The clock's text: "hh:mm:ss", hours of 100 or more as 00.
std::wstring ElapsedClockText(int64_t seconds);
// The bar's counter text, "%13I64d / %-13I64d".
std::wstring BarCounterText(uint64_t value, uint64_t total);

}  // namespace quendra

#include "shared/progress_window.h"

namespace quendra {
bool ProgressOpen(const ProgressLayout&, HWND, std::atomic<bool>*, std::atomic<bool>*, HINSTANCE) {
    return false;
}
void ProgressShow(const std::wstring&) {}
void ProgressHide() {}
void ProgressClose() {}
void ProgressSetTitle(const std::wstring&) {}
void ProgressSetVersion(const std::wstring&) {}
void ProgressSetFirstLine(const std::wstring&, bool) {}
void ProgressSetSecondLine(const std::wstring&) {}
void ProgressSetCounts(uint64_t, uint64_t) {}
void ProgressAdd(uint64_t) {}
void ProgressSetSecondary(uint64_t) {}
void ProgressStartClock() {}
void ProgressShowClock(bool) {}
void ProgressDisableCancel(bool) {}
void ProgressDisablePause(bool) {}
void ProgressSetPauseCaptions(const std::wstring&, const std::wstring&) {}
bool ProgressWaitWhilePaused() {
    return false;
}
bool ProgressCancelled() {
    return false;
}
bool ProgressPaused() {
    return false;
}
void ProgressPump() {}
}  // namespace quendra

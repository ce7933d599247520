// The computer-stop countdown shown in the main program's progress window (dialog 110).
#pragma once

#include <windows.h>

#include "main/frame/computer_stop.h"
#include "shared/progress_window.h"

namespace quendra::app {

class ProgressCountdownView : public CountdownView {
public:
    explicit ProgressCountdownView(HWND parent) : parent_(parent) {}
    bool Open() override;
    void Show(const std::wstring& title, const std::wstring& message, const std::wstring& hint,
              uint64_t total) override;
    void SetCount(uint64_t count) override;
    bool CancelledAfterPause() override;
    void Close() override;

private:
    HWND parent_;
    uint64_t total_ = 0;
};

}  // namespace quendra::app

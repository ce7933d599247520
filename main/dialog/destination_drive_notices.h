// The shell's change notices for the destination's drive: space used or freed, media in or out.
#pragma once

#include <windows.h>

#include <string>

namespace quendra::app {

inline constexpr UINT kMsgDriveChange = 32780;

class DriveWatch {
public:
    DriveWatch() = default;
    ~DriveWatch() { Unwatch(); }
    DriveWatch(const DriveWatch&) = delete;
    DriveWatch& operator=(const DriveWatch&) = delete;

    // Registers window for the drive's root ("D:" gives D:\); nothing for an empty drive (network
    // destinations). False when no registration was made.
    bool Watch(HWND window, const std::wstring& drive);
    void Unwatch();
    bool Active() const { return registration_ != 0; }
    const std::wstring& Drive() const { return drive_; }

    // The event of a kMsgDriveChange notice (its two parameters), 0 when it cannot be read.
    static LONG NoticeEvent(WPARAM wParam, LPARAM lParam);
    // The events after which the information lines are recomputed.
    static bool ChangesSpace(LONG event);

private:
    ULONG registration_ = 0;
    std::wstring drive_;
};

}  // namespace quendra::app

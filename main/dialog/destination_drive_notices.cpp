/*
 * Asks the shell to send a window notices about changes on one drive, and reads the notices that
 * arrive. Watch turns the drive's root into an item list and keeps the registration number, which
 * Unwatch hands back; zero stands for no registration. The window that gets kMsgDriveChange passes
 * its parameters to NoticeEvent and the resulting event to ChangesSpace.
 */
#include "main/dialog/destination_drive_notices.h"

#include <shlobj.h>

#include "shared/handle.h"

namespace quendra::app {

namespace {

constexpr LONG kWatchedEvents =
    SHCNE_CREATE | SHCNE_DELETE | SHCNE_MEDIAINSERTED | SHCNE_MEDIAREMOVED | SHCNE_FREESPACE;

// Tries three ways in turn and gives null only when the last one fails too. The name is copied
// because ParseDisplayName takes a writable buffer.
ItemIdListOwner RootItem(const std::wstring& root) {
    if (ITEMIDLIST* item = ILCreateFromPathW(root.c_str())) return ItemIdListOwner(item);
    if (ITEMIDLIST* item = SHSimpleIDListFromPath(root.c_str())) return ItemIdListOwner(item);
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
    ComOwner<IShellFolder> owner(desktop);
    ITEMIDLIST* item = nullptr;
    std::wstring name = root;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &item, nullptr))) return nullptr;
    return ItemIdListOwner(item);
}

}  // namespace

bool DriveWatch::Watch(HWND window, const std::wstring& drive) {
    if (drive.empty()) return false;
    const ItemIdListOwner item = RootItem(drive + L"\\");
    if (!item) return false;
    // TRUE covers everything below the root, not just the root itself.
    SHChangeNotifyEntry entry{item.get(), TRUE};
    const ULONG registration =
        SHChangeNotifyRegister(window, SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery, kWatchedEvents,
                               kMsgDriveChange, 1, &entry);
    if (registration == 0) return false;
    registration_ = registration;
    drive_ = drive;
    return true;
}

void DriveWatch::Unwatch() {
    if (registration_ == 0) return;
    SHChangeNotifyDeregister(registration_);
    registration_ = 0;
}

LONG DriveWatch::NoticeEvent(WPARAM wParam, LPARAM lParam) {
    PIDLIST_ABSOLUTE* items = nullptr;
    LONG event = 0;
    // With SHCNRF_NewDelivery the parameters are a handle to shared memory and a process id, so
    // the event can be read only through this lock.
    HANDLE lock =
        SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam), &items, &event);
    if (lock == nullptr) return 0;
    SHChangeNotification_Unlock(lock);
    return event;
}

bool DriveWatch::ChangesSpace(LONG event) {
    return (event & (SHCNE_CREATE | SHCNE_DELETE | SHCNE_FREESPACE)) != 0;
}

}  // namespace quendra::app

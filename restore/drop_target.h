// A small OLE drop target: it chooses, when something is dragged in, the first data format of a
// fixed priority list that the data offer, converts the data to text on the drop, and reports
// enter, over, leave and drop to a window by a message sent synchronously.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <memory>
#include <optional>
#include <string>

namespace quendra::restore {

// The destination edit's notification message: the application range's base + 500.
inline constexpr UINT kDropNotifyMessage = WM_APP + 500;

// wParam of the notification; lParam is the DropTarget.
enum DropNotification : WPARAM {
    kDropEnter = 0,
    kDropOver = 1,
    kDropLeave = 2,
    kDropDone = 3,
};

// Registers the clipboard formats the drop target knows by name; done once per process.
void RegisterDropFormats();

class DropTarget;
struct DropTargetRelease {
    void operator()(DropTarget* target) const;
};
// Holds the creator's reference.
using DropTargetOwner = std::unique_ptr<DropTarget, DropTargetRelease>;

class DropTarget final : public IDropTarget {
public:
    // A new target with one reference, the caller's; the caller registers it (RegisterDragDrop) and
    // revokes it when the window goes.
    static DropTargetOwner Create(HWND target, UINT message);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    // What the target window may read while it handles a notification.
    CLIPFORMAT ChosenFormat() const { return chosenFormat_; }
    DWORD StorageKind() const { return storageKind_; }
    // The converted data of the current drop (paths each end with a zero character, one more ends
    // the list); none outside a drop or when nothing converted.
    const std::optional<std::wstring>& Text() const { return text_; }
    // Whether the data of the current drag offer the shell's file drop list (CF_HDROP), and on the
    // drop its paths in the same layout as Text().
    bool OffersFileDrop() const { return offersFileDrop_; }
    const std::optional<std::wstring>& FileDropText() const { return fileDropText_; }
    DWORD KeyState() const { return keyState_; }
    POINTL Point() const { return point_; }

private:
    DropTarget(HWND target, UINT message) : target_(target), message_(message) {}
    ~DropTarget() = default;
    void Notify(DropNotification code, DWORD keyState, POINTL point);
    void ChooseFormat(IDataObject* data);

    LONG references_ = 1;
    HWND target_;
    UINT message_;
    CLIPFORMAT chosenFormat_ = 0;
    DWORD storageKind_ = 0;
    bool offersFileDrop_ = false;
    std::optional<std::wstring> text_;
    std::optional<std::wstring> fileDropText_;
    DWORD keyState_ = 0;
    POINTL point_{};
};

// The first path of a zero-separated path list; empty when there is none.
std::wstring FirstDroppedPath(const std::wstring& paths);

}  // namespace quendra::restore

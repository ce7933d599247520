/*
 * Subclasses an edit control so that it handles shell drops itself. A WM_DROPFILES goes from
 * Procedure to OnDropFiles, which extracts the first path, and then to Drop, which resolves a
 * link, tests the result and notifies the parent. Attach must come first, since it stores the
 * window and registers this object with the subclass.
 */
#include "main/drop_edit.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "shared/files.h"
#include "shared/handle.h"
#include "shared/path_text.h"

namespace quendra::app {

namespace {

constexpr UINT_PTR kSubclassId = 2;
// Room for the longest extended-length Windows path, 32767 characters, and its terminator.
constexpr size_t kLinkPathChars = 32768;

bool IsLinkFile(const std::wstring& path) {
    const std::wstring extension = FindExtension(path);
    return CompareStringOrdinal(extension.c_str(), -1, L".lnk", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring ResolveShellLink(const std::wstring& path) {
    if (!IsLinkFile(path)) return path;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return path;
    ComOwner<IShellLinkW> linkOwner(link);
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) return path;
    ComOwner<IPersistFile> fileOwner(file);
    if (FAILED(file->Load(path.c_str(), STGM_READ))) return path;
    std::vector<wchar_t> target(kLinkPathChars, L'\0');
    // GetPath can return S_FALSE, which FAILED would let through, so anything but S_OK falls back
    // to the link's own path.
    if (link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_UNCPRIORITY) != S_OK ||
        target[0] == L'\0')
        return path;
    return target.data();
}

// With refuseFiles set, an existing file gives false, a folder true and a missing path nullopt;
// without it, the file gives true as well.
std::optional<bool> AcceptsDroppedPath(const std::wstring& path, bool refuseFiles) {
    if (!PathExists(path)) return std::nullopt;
    return IsFolder(path) || !refuseFiles;
}

DropEdit::~DropEdit() {
    if (edit_ != nullptr && IsWindow(edit_)) RemoveWindowSubclass(edit_, Procedure, kSubclassId);
}

void DropEdit::Attach(HWND edit) {
    edit_ = edit;
    if (edit_ == nullptr) return;
    // The subclass keeps the raw this pointer, so the object must stay at its address while
    // attached; the destructor removes the subclass if the window still exists.
    SetWindowSubclass(edit_, Procedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    DragAcceptFiles(edit_, TRUE);
}

void DropEdit::Drop(const std::wstring& dropped) {
    const std::wstring path = ResolveShellLink(dropped);
    const auto accepted = AcceptsDroppedPath(path, refuseFiles_);
    if (!accepted) return;
    // A refused file leaves the text as it was, yet the parent still gets the message below; only
    // a missing path ends without one.
    if (*accepted) SetWindowTextW(edit_, path.c_str());
    SendMessageW(GetParent(edit_), kMsgPathDropped, static_cast<WPARAM>(GetDlgCtrlID(edit_)),
                 reinterpret_cast<LPARAM>(edit_));
}

void DropEdit::OnDropFiles(HDROP drop) {
    std::wstring path;
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        // The queried length leaves out the terminator: for 10 characters the buffer gets 11, and
        // the resize drops the extra one.
        path.assign(length + 1, L'\0');
        DragQueryFileW(drop, 0, path.data(), length + 1);
        path.resize(length);
    }
    DragFinish(drop);
    if (!path.empty()) Drop(OrdinaryPath(path));
}

LRESULT CALLBACK DropEdit::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data) {
    switch (message) {
        case WM_DROPFILES:
            reinterpret_cast<DropEdit*>(data)->OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, Procedure, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace quendra::app

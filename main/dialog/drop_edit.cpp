/*
 * Lets an edit control take a file or folder dropped on it. Attach subclasses the control and
 * turns dropping on; OnControlMessage then picks out WM_DROPFILES, OnDropFiles copies the first
 * path, and Drop resolves a shortcut, fills in the text and tells the parent window. Paths that do
 * not exist are ignored without a message to the parent.
 */
#include "main/dialog/drop_edit.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "shared/files.h"
#include "shared/handle.h"
#include "shared/path_text.h"

namespace quendra::app {

namespace {

constexpr size_t kLinkPathChars = 32768;

bool IsLinkFile(const std::wstring& path) {
    const std::wstring extension = FindExtension(path);
    return CompareStringOrdinal(extension.c_str(), -1, L".lnk", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

// Each failure returns the path as given, so the caller gets the shortcut's own path rather than
// an error. COM must be initialised on the calling thread, or no link is resolved.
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
    // Compared with S_OK because GetPath reports a link without a file path as S_FALSE, which
    // SUCCEEDED would let through.
    if (link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_UNCPRIORITY) != S_OK ||
        target[0] == L'\0')
        return path;
    return target.data();
}

// Three answers: no value when nothing exists there, true for a path to enter, false for a file
// where only folders are wanted.
std::optional<bool> AcceptsDroppedPath(const std::wstring& path, bool refuseFiles) {
    if (!PathExists(path)) return std::nullopt;
    return IsFolder(path) || !refuseFiles;
}

void DropEdit::Attach(HWND edit) {
    SubclassedControl::Attach(edit);
    if (edit != nullptr) DragAcceptFiles(edit, TRUE);
}

void DropEdit::Drop(const std::wstring& dropped) {
    const std::wstring path = ResolveShellLink(dropped);
    const auto accepted = AcceptsDroppedPath(path, refuseFiles_);
    // Tests whether there is an answer, not what it is: a refused file goes on, leaves the text
    // alone and is still reported to the parent.
    if (!accepted) return;
    HWND edit = Control();
    if (*accepted) SetWindowTextW(edit, path.c_str());
    SendMessageW(GetParent(edit), kMsgPathDropped, static_cast<WPARAM>(GetDlgCtrlID(edit)),
                 reinterpret_cast<LPARAM>(edit));
}

void DropEdit::OnDropFiles(HDROP drop) {
    std::wstring path;
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        // The length excludes the closing zero that the call writes: D:\a has length 4, needs 5
        // characters, and is cut back to 4.
        path.assign(length + 1, L'\0');
        DragQueryFileW(drop, 0, path.data(), length + 1);
        path.resize(length);
    }
    // The path is already copied, so the handle can go before Drop, whose SendMessageW waits for
    // the parent.
    DragFinish(drop);
    if (!path.empty()) Drop(OrdinaryPath(path));
}

bool DropEdit::OnControlMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message != WM_DROPFILES) return false;
    OnDropFiles(reinterpret_cast<HDROP>(wParam));
    result = 0;
    return true;
}

}  // namespace quendra::app

/*
 * Ties a dialog window to its object through the DWLP_USER slot. RunModal and CreateModeless pass
 * the object as the creation parameter, Procedure stores it at WM_INITDIALOG, and later messages
 * find it there and go through Dispatch to the virtual handlers. The object must outlive the
 * window or destroy it, since the slot holds a plain pointer.
 */
#include "shared/dialog.h"

#include <vector>

namespace quendra {

Dialog::~Dialog() {
    if (window_ != nullptr && !modal_) {
        // Cleared first, so the messages DestroyWindow sends cannot reach an object whose derived
        // part is already gone.
        SetWindowLongPtrW(window_, DWLP_USER, 0);
        DestroyWindow(window_);
    }
}

INT_PTR Dialog::RunModal(HINSTANCE instance, int resourceId, HWND owner) {
    modal_ = true;
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(resourceId), owner, Procedure, reinterpret_cast<LPARAM>(this));
}

HWND Dialog::CreateModeless(HINSTANCE instance, int resourceId, HWND owner) {
    modal_ = false;
    return CreateDialogParamW(instance, MAKEINTRESOURCEW(resourceId), owner, Procedure,
                              reinterpret_cast<LPARAM>(this));
}

void Dialog::Destroy() {
    if (window_ == nullptr) return;
    if (modal_) {
        ::EndDialog(window_, IDCANCEL);
    } else {
        DestroyWindow(window_);
    }
}

std::wstring Dialog::ItemText(int id) const {
    HWND item = Item(id);
    int length = GetWindowTextLengthW(item);
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(item, buffer.data(), length + 1);
    // Copied up to the first null, because the reported length may exceed the real text; a missing
    // item gives an empty string.
    return buffer.data();
}

void Dialog::SetItemText(int id, const std::wstring& text) const { SetDlgItemTextW(window_, id, text.c_str()); }

void Dialog::EnableItem(int id, bool enable) const { EnableWindow(Item(id), enable ? TRUE : FALSE); }

bool Dialog::IsChecked(int id) const { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }

void Dialog::SetChecked(int id, bool checked) const {
    CheckDlgButton(window_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Dialog::End(INT_PTR result) {
    if (modal_) {
        ::EndDialog(window_, result);
    } else {
        DestroyWindow(window_);
    }
}

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        self->window_ = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    } else {
        self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when the slot is still null.
    if (self == nullptr) return FALSE;
    try {
        INT_PTR result = self->Dispatch(message, wParam, lParam);
        // The last message a window gets: after it the handle is dead, so both links are cut,
        // after the handler has run.
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, DWLP_USER, 0);
            self->window_ = nullptr;
        }
        return result;
    } catch (...) {
        // Nothing may unwind through the system's dialog manager.
        return FALSE;
    }
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit() ? TRUE : FALSE;
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (OnNotify(reinterpret_cast<NMHDR*>(lParam), result)) {
            // A dialog procedure's own return value only says "handled"; the sender of the
            // notification reads its answer from DWLP_MSGRESULT.
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
            return TRUE;
        }
        return FALSE;
    }
    case WM_TIMER:
        return OnTimer(wParam) ? TRUE : FALSE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default: {
        INT_PTR result = FALSE;
        if (OnMessage(message, wParam, lParam, result)) return result;
        return FALSE;
    }
    }
}

}  // namespace quendra

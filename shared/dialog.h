// The base of every dialog: one static procedure that finds the object, virtual handlers,
// and no exception crossing into the system.
#pragma once

#include <windows.h>

#include <string>

namespace quendra {

class Dialog {
public:
    Dialog() = default;
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog of a resource modally; returns what EndDialog was given, or -1.
    INT_PTR RunModal(HINSTANCE instance, int resourceId, HWND owner);
    // Creates the dialog of a resource without waiting; null on failure (the system error stays).
    HWND CreateModeless(HINSTANCE instance, int resourceId, HWND owner);
    // Destroys a modeless dialog (or ends a modal one with IDCANCEL).
    void Destroy();

    HWND Window() const { return window_; }
    HWND Item(int id) const { return GetDlgItem(window_, id); }
    std::wstring ItemText(int id) const;
    void SetItemText(int id, const std::wstring& text) const;
    void EnableItem(int id, bool enable) const;
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked) const;
    void End(INT_PTR result);

protected:
    // Each returns true when it handled the message.
    virtual bool OnInit() { return true; }
    virtual bool OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
    virtual bool OnNotify(NMHDR* /*header*/, LRESULT& /*result*/) { return false; }
    virtual bool OnTimer(UINT_PTR /*id*/) { return false; }
    // Any other message; result is what the procedure returns (SetWindowLongPtr DWLP_MSGRESULT
    // is the handler's business where a message needs it).
    virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, INT_PTR& /*result*/) {
        return false;
    }
    virtual void OnDestroy() {}

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    bool modal_ = false;
};

}  // namespace quendra

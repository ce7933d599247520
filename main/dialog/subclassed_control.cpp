/*
 * Routes a control's messages to an object: Attach stores the object's address with the subclass,
 * and Procedure gets it back with each message and asks OnControlMessage first.
 */
#include "main/dialog/subclassed_control.h"

#include <commctrl.h>

namespace quendra::app {

namespace {

constexpr UINT_PTR kSubclassId = 1;

}  // namespace

SubclassedControl::~SubclassedControl() {
    // The window may outlive the object and must not call it afterwards.
    if (control_ != nullptr && IsWindow(control_)) RemoveWindowSubclass(control_, Procedure, kSubclassId);
}

void SubclassedControl::Attach(HWND control) {
    control_ = control;
    if (control_ != nullptr) SetWindowSubclass(control_, Procedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK SubclassedControl::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR data) {
    auto* self = reinterpret_cast<SubclassedControl*>(data);
    LRESULT result = 0;
    if (self->OnControlMessage(message, wParam, lParam, result)) return result;
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, Procedure, kSubclassId);
        // Cleared so that the destructor leaves the handle alone, which Windows may reuse.
        self->control_ = nullptr;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace quendra::app

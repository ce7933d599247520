// A control of a dialog whose messages an object sees first: the object takes over what it
// handles, the control's own procedure does the rest. The subclass ends with the window.
#pragma once

#include <windows.h>

namespace quendra::app {

class SubclassedControl {
public:
    SubclassedControl() = default;
    virtual ~SubclassedControl();
    SubclassedControl(const SubclassedControl&) = delete;
    SubclassedControl& operator=(const SubclassedControl&) = delete;

    void Attach(HWND control);
    HWND Control() const { return control_; }

protected:
    // True when the message was handled; result is then what the control returns.
    virtual bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data);
    HWND control_ = nullptr;
};

}  // namespace quendra::app

/*
 * Turns a control into a double-buffered, coloured message area by subclassing it. Attach hooks
 * Procedure to the control with the panel's own address as reference data, so the object must stay
 * where it is until the control or the panel goes away. Set stores text and kind and invalidates;
 * the drawing comes later, when Procedure gets WM_PAINT and calls Paint, which reads those stored
 * fields.
 */
#include "main/message_panel.h"

#include <commctrl.h>

#include "shared/handle.h"

namespace quendra::app {

namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr int kInset = 2;

}  // namespace

MessagePanel::~MessagePanel() {
    // The control may be gone before the panel, and control_ is not cleared on WM_NCDESTROY, hence
    // the IsWindow test.
    if (control_ != nullptr && IsWindow(control_)) RemoveWindowSubclass(control_, Procedure, kSubclassId);
}

void MessagePanel::Attach(HWND control) {
    control_ = control;
    if (control_ != nullptr) SetWindowSubclass(control_, Procedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void MessagePanel::Set(const std::wstring& text, int kind) {
    text_ = text;
    kind_ = kind;
    if (control_ == nullptr) return;
    // Stored one higher because GetPropW answers null for a missing property: kind 0 is kept as 1
    // and kind 2 as 3.
    SetPropW(control_, kMessageKindProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(kind + 1)));
    // The window text too, so that the panel reads like any static from outside.
    SetWindowTextW(control_, text.c_str());
    InvalidateRect(control_, nullptr, FALSE);
}

COLORREF MessagePanel::KindColour(int kind) {
    switch (kind) {
        case 1:
            return RGB(0, 0, 228);
        case 2:
            return RGB(228, 0, 0);
        default:
            return RGB(0, 0, 0);
    }
}

void MessagePanel::Paint(HDC dc) const {
    RECT area{};
    GetClientRect(control_, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;

    MemoryDc memory(CreateCompatibleDC(dc));
    // Made from dc, since a new memory DC holds a monochrome bitmap and would yield another.
    GdiObject bitmap(CreateCompatibleBitmap(dc, width, height));
    if (!memory || !bitmap) return;
    HGDIOBJ oldBitmap = SelectObject(memory.Get(), bitmap.Get());
    FillRect(memory.Get(), &area, GetSysColorBrush(COLOR_WINDOW));
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(control_), WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(memory.Get(), font) : nullptr;
    SetBkMode(memory.Get(), TRANSPARENT);
    SetTextColor(memory.Get(), KindColour(kind_));
    RECT textArea{area.left + kInset, area.top + kInset, area.right - kInset, area.bottom - kInset};
    DrawTextW(memory.Get(), text_.c_str(), static_cast<int>(text_.size()), &textArea,
              DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    BitBlt(dc, 0, 0, width, height, memory.Get(), 0, 0, SRCCOPY);
    // The old objects go back before the owners above release the bitmap and the DC; a selected
    // bitmap cannot be deleted.
    if (oldFont) SelectObject(memory.Get(), oldFont);
    SelectObject(memory.Get(), oldBitmap);
}

LRESULT CALLBACK MessagePanel::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data) {
    const auto* panel = reinterpret_cast<const MessagePanel*>(data);
    switch (message) {
        case WM_ERASEBKGND:
            // Paint covers the whole client area, so erasing first would only flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            panel->Paint(dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            panel->Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_NCDESTROY:
            RemovePropW(window, kMessageKindProperty);
            RemoveWindowSubclass(window, Procedure, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace quendra::app

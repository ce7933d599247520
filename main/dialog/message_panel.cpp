/*
 * Shows one coloured message in a static control. Set stores the text and kind and invalidates the
 * control; the WM_PAINT that follows comes back through OnControlMessage to Paint, which draws
 * from those two fields. WM_PRINTCLIENT takes the same path with the sender's DC. A message set
 * before Attach is kept in the fields and shows at the first paint.
 */
#include "main/dialog/message_panel.h"

#include "shared/handle.h"

namespace quendra::app {

namespace {

constexpr int kInset = 2;

}  // namespace

void MessagePanel::Set(const std::wstring& text, int kind) {
    text_ = text;
    kind_ = kind;
    HWND control = Control();
    if (control == nullptr) return;
    // A property of value 0 reads like a missing one, so kind 0 is stored as 1 and kind 2 as 3.
    SetPropW(control, kMessageKindProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(kind + 1)));
    // The window text too, so that the panel reads like any static from outside.
    SetWindowTextW(control, text.c_str());
    // No erase is asked for, as Paint fills the whole area.
    InvalidateRect(control, nullptr, FALSE);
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
    GetClientRect(Control(), &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;

    MemoryDc memory(CreateCompatibleDC(dc));
    GdiObject bitmap(CreateCompatibleBitmap(dc, width, height));
    if (!memory || !bitmap) return;
    HGDIOBJ oldBitmap = SelectObject(memory.Get(), bitmap.Get());
    const GdiObject ground(CreateSolidBrush(Background()));
    FillRect(memory.Get(), &area, static_cast<HBRUSH>(ground.Get()));
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(Control()), WM_GETFONT, 0, 0));
    // WM_GETFONT answers null when the dialog uses the system font; the DC then keeps its own.
    HGDIOBJ oldFont = font ? SelectObject(memory.Get(), font) : nullptr;
    SetBkMode(memory.Get(), TRANSPARENT);
    SetTextColor(memory.Get(), KindColour(kind_));
    RECT textArea{area.left + kInset, area.top + kInset, area.right - kInset, area.bottom - kInset};
    DrawTextW(memory.Get(), text_.c_str(), static_cast<int>(text_.size()), &textArea,
              DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    // The finished picture goes over in one copy, so the ground never shows without its text.
    BitBlt(dc, 0, 0, width, height, memory.Get(), 0, 0, SRCCOPY);
    if (oldFont) SelectObject(memory.Get(), oldFont);
    // bitmap is destroyed before memory, so it has to be out of the DC by then.
    SelectObject(memory.Get(), oldBitmap);
}

bool MessagePanel::OnControlMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
        case WM_ERASEBKGND:
            // Non-zero tells Windows that the ground is done; erasing it separately would flicker.
            result = 1;
            return true;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(Control(), &paint);
            Paint(dc);
            EndPaint(Control(), &paint);
            return true;
        }
        case WM_PRINTCLIENT:
            Paint(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_NCDESTROY:
            RemovePropW(Control(), kMessageKindProperty);
            // False passes the message on to the base class, which still has to end the subclass.
            return false;
        default:
            return false;
    }
}

}  // namespace quendra::app

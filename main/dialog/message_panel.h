// The message panel of the main dialog: a text field that paints itself through an off-screen
// bitmap, black, blue or red by the message's kind.
#pragma once

#include <windows.h>

#include <string>

#include "main/dialog/subclassed_control.h"

namespace quendra::app {

// Window property of the panel holding its kind + 1, for whoever looks at it from outside.
inline constexpr wchar_t kMessageKindProperty[] = L"QuendraMessageKind";

// Attach it to a static control, whose painting it takes over.
class MessagePanel : public SubclassedControl {
public:
    void Set(const std::wstring& text, int kind);
    const std::wstring& Text() const { return text_; }
    int Kind() const { return kind_; }

    // The colour of a kind: 0 black, 1 blue, 2 red.
    static COLORREF KindColour(int kind);
    // The ground they are painted on. Fixed like them: the system's window colour of a dark
    // high-contrast scheme would leave the blue and the black barely readable or not at all.
    static COLORREF Background() { return RGB(255, 255, 255); }
    // Paints the panel's client area into dc (what WM_PAINT shows).
    void Paint(HDC dc) const;

private:
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    std::wstring text_;
    int kind_ = 0;
};

}  // namespace quendra::app

/*
 * Runs a progress dialog on a thread of its own while the caller's thread does the long work. The
 * caller's setters store counters, flags and texts in one shared state; three painter threads poll
 * it, draw into off-screen bitmaps and copy these onto their controls. The first line travels
 * instead as a posted message and is set by the window thread. ProgressOpen must succeed first,
 * since the setters do nothing without a window. Cancelling and closing both end the painters
 * before the window is destroyed, and the cancelled and paused flags stay readable afterwards.
 */
#include "shared/progress_window.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/error_text.h"
#include "shared/handle.h"
#include "shared/test_switches.h"

namespace quendra {

namespace {

constexpr UINT kFirstLineMessage = WM_APP + 1;  // lParam: a new std::wstring, freed by the window thread
constexpr UINT kCloseMessage = WM_APP + 2;      // destroy the window on its own thread
constexpr size_t kSecondLineChars = 63;
// RunPainter tells its control by the index 0, 1 or 2, so another painter needs its own branch
// there.
constexpr int kPainterCount = 3;

// The steady clock keeps elapsed time right when the system time is changed; only differences
// between two values mean anything.
int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The one progress window of the process. Counters and flags are single words the painters read
// without a lock; the texts they paint are guarded by textLock.
struct State {
    // Written before the window thread starts and only read afterwards, so it needs no lock.
    ProgressLayout layout;
    // Set once the dialog is ready and cleared in WM_DESTROY; the other functions take null as "no
    // window open".
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> windowFailed{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> visible{false};
    std::atomic<bool> clockShown{true};
    // True from the posting of a first line until the window thread has shown it, so at most one
    // is on its way.
    std::atomic<bool> firstLinePending{false};
    std::atomic<uint64_t> current{0};
    std::atomic<uint64_t> total{0};
    std::atomic<uint64_t> secondary{0};
    std::atomic<int64_t> startTime{0};
    // The caller's own flags, not owned here: they must stay alive until the window thread has
    // left its message loop and cleared these pointers.
    std::atomic<std::atomic<bool>*> cancelFlag{nullptr};
    std::atomic<std::atomic<bool>*> pauseFlag{nullptr};
    // A painter whose thread could not start is counted here and in paintersEnded too, so that the
    // waits for kPainterCount still finish.
    std::atomic<int> paintersStarted{0};
    std::atomic<int> paintersEnded{0};
    std::atomic<bool> painterFailed{false};

    std::mutex textLock;
    std::wstring title;
    std::wstring versionText;
    std::wstring secondLine;
    std::wstring pauseCaption;
    std::wstring resumeCaption;

    std::thread windowThread;
    std::array<std::thread, kPainterCount> painters;
    // Loaded before the painters start and closed after they have ended, which lets them read the
    // handles without a lock.
    GdiObject primaryBar;
    GdiObject secondaryBar;
};

State& TheState() {
    static State state;
    return state;
}

HWND Window() {
    return TheState().window.load();
}

// Title "Copy" with version "1.2" gives "Copy - Version 1.2".
std::wstring Caption() {
    State& s = TheState();
    std::lock_guard lock(s.textLock);
    return s.versionText.empty() ? s.title : s.title + L" - Version " + s.versionText;
}

// Caption has released textLock before SetWindowTextW runs. That call waits for the window thread
// when made from another one, and the window thread takes the same lock for its pause button.
void ApplyCaption() {
    if (HWND window = Window()) SetWindowTextW(window, Caption().c_str());
}

// Takes messages of the calling thread only; the progress window's own messages are handled by the
// loop in RunWindowThread.
void PumpWindow() {
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        HWND window = Window();
        if (!window || !IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// An off-screen picture of a control's size, painted by one painter and copied to the control.
class Canvas {
public:
    // The size is read once, so a control resized later would keep the old picture size.
    explicit Canvas(HWND control) : control_(control) {
        RECT rect{};
        GetClientRect(control, &rect);
        width_ = rect.right;
        height_ = rect.bottom;
        HDC screen = GetDC(control);
        dc_.Attach(CreateCompatibleDC(screen));
        // Made from the control's context, not from dc_: a fresh memory context holds a one-pixel
        // monochrome bitmap and would give a monochrome picture.
        bitmap_.Attach(CreateCompatibleBitmap(screen, width_, height_));
        ReleaseDC(control, screen);
        SelectObject(dc_.Get(), bitmap_.Get());
        // A new memory context starts with the system's default font, so the dialog's font is
        // asked for. The painter waits here until the window thread answers.
        SelectObject(dc_.Get(), reinterpret_cast<HFONT>(SendMessageW(GetParent(control), WM_GETFONT, 0, 0)));
        SetBkMode(dc_.Get(), TRANSPARENT);
    }

    HDC Dc() const { return dc_.Get(); }
    RECT Rect() const { return RECT{0, 0, width_, height_}; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // A background always with the text colour meant for it: the system's pair, or a fixed pair, so
    // that a colour scheme never puts its text on a background of ours.
    void Fill(COLORREF background, COLORREF text) {
        const RECT rect = Rect();
        GdiObject brush(CreateSolidBrush(background));
        FillRect(dc_.Get(), &rect, static_cast<HBRUSH>(brush.Get()));
        SetTextColor(dc_.Get(), text);
    }
    void Text(const std::wstring& text, UINT format) {
        RECT rect = Rect();
        DrawTextW(dc_.Get(), text.c_str(), static_cast<int>(text.size()), &rect, format | DT_SINGLELINE | DT_VCENTER);
    }
    void Copy() {
        HDC target = GetDC(control_);
        BitBlt(target, 0, 0, width_, height_, dc_.Get(), 0, 0, SRCCOPY);
        ReleaseDC(control_, target);
    }

private:
    HWND control_;
    int width_ = 0;
    int height_ = 0;
    MemoryDc dc_;
    GdiObject bitmap_;
};

// Checked once a round, so a painter ends at the latest one period after closing or cancelling,
// plus the time of its drawing.
bool PainterGoesOn() {
    State& s = TheState();
    return !s.closing && !s.cancelled && Window() != nullptr;
}

// Scales the whole picture to the given width instead of cutting it off. The old bitmap is
// selected back at the end because a bitmap can be in only one context at a time.
void DrawPicture(Canvas& canvas, HGDIOBJ picture, int width) {
    if (!picture || width <= 0) return;
    BITMAP info{};
    GetObjectW(picture, sizeof(info), &info);
    MemoryDc source(CreateCompatibleDC(canvas.Dc()));
    HGDIOBJ old = SelectObject(source.Get(), picture);
    SetStretchBltMode(canvas.Dc(), HALFTONE);
    StretchBlt(canvas.Dc(), 0, 0, width, canvas.Height(), source.Get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source.Get(), old);
}

// Draws anew only when the second changes. A hidden clock counts as -1 and gives a bare
// background; shownSeconds starts at -2, which matches neither case, so the first round always
// draws.
void PaintClock(Canvas& canvas, int64_t& shownSeconds) {
    State& s = TheState();
    if (!s.visible) return;
    const int64_t elapsed = s.clockShown ? NowSeconds() - s.startTime : -1;
    if (elapsed != shownSeconds) {
        shownSeconds = elapsed;
        canvas.Fill(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT));
        if (elapsed >= 0) canvas.Text(ElapsedClockText(elapsed), DT_RIGHT);
    }
    // Copied even when nothing changed: WM_DRAWITEM paints nothing, so this is what restores a
    // control that was covered.
    canvas.Copy();
}

// The first flag is needed because fresh counts of 0, 0, 0 equal the initial contents of shown,
// and the bar would otherwise stay undrawn.
void PaintBar(Canvas& canvas, std::array<uint64_t, 3>& shown, bool& first) {
    State& s = TheState();
    const std::array<uint64_t, 3> now{s.current.load(), s.secondary.load(), s.total.load()};
    if (first || now != shown) {
        first = false;
        shown = now;
        const auto [current, secondary, total] = now;
        canvas.Fill(RGB(255, 255, 255), RGB(0, 0, 0));
        if (total != 0) {
            const auto widthOf = [&](uint64_t value) {
                // Width 300, value 50 and total 200 give 75 pixels. Working in double avoids
                // overflow when a large 64-bit count is multiplied by the width.
                return static_cast<int>(static_cast<double>(canvas.Width()) * static_cast<double>(value) / total);
            };
            DrawPicture(canvas, s.primaryBar.Get(), widthOf(current));
            // Drawn over the primary bar; while it is not zero, the secondary value also replaces
            // the current one in the counter text.
            if (secondary != 0) DrawPicture(canvas, s.secondaryBar.Get(), widthOf(secondary));
            canvas.Text(BarCounterText(secondary != 0 ? secondary : current, total), DT_CENTER);
        }
    }
    canvas.Copy();
}

void PaintSecondLine(Canvas& canvas) {
    State& s = TheState();
    std::wstring text;
    {
        // Only the copy is made under the lock, so a setter never waits for the drawing.
        std::lock_guard lock(s.textLock);
        text = s.secondLine;
    }
    canvas.Fill(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT));
    // Without DT_NOPREFIX an "&" in a file name would vanish and underline the next letter.
    canvas.Text(text, DT_LEFT | DT_NOPREFIX);
    canvas.Copy();
}

// The start is counted before the try block and the end after it, so an exception cannot leave
// ProgressOpen or EndPainters waiting for this painter.
void RunPainter(int which) {
    State& s = TheState();
    const int controlId = which == 0 ? s.layout.clockId : which == 1 ? s.layout.barId : s.layout.secondLineId;
    const DWORD period = which == 0 ? 200 : 250;
    ++s.paintersStarted;
    // A painter that stops early only leaves its control unpainted; the window still waits for it.
    try {
        Canvas canvas(GetDlgItem(Window(), controlId));
        int64_t shownSeconds = -2;
        std::array<uint64_t, 3> shownCounts{};
        bool first = true;
        while (PainterGoesOn()) {
            if (which == 0) PaintClock(canvas, shownSeconds);
            if (which == 1) PaintBar(canvas, shownCounts, first);
            if (which == 2) PaintSecondLine(canvas);
            Sleep(period);
        }
    } catch (...) {
    }
    ++s.paintersEnded;
}

// Replaces the static control's type bits. An owner-drawn control asks its parent to draw instead
// of putting its own text over the painter's picture.
void MakeOwnerDrawn(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    SetWindowLongPtrW(control, GWL_STYLE, (style & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | SS_OWNERDRAW);
}

// The painters draw on the window's controls, which may need the window thread; it keeps
// processing its messages until they have ended.
void EndPainters() {
    State& s = TheState();
    s.closing = true;
    // A plain join here could block for good: a painter may be waiting for an answer from this
    // very thread. The joins below follow only when all painters have counted themselves out.
    while (s.paintersEnded < kPainterCount) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
    for (std::thread& painter : s.painters) {
        if (painter.joinable()) painter.join();
    }
}

// Hide, let the painters go, and destroy the window; on the window thread itself (cancel button)
// or from the caller through kCloseMessage.
void CloseOnWindowThread(HWND window) {
    // The order matters: the pictures may go only when no painter can still draw them, and the
    // controls must exist until the last painter has ended.
    State& s = TheState();
    s.visible = false;
    ShowWindow(window, SW_HIDE);
    Sleep(250);
    EndPainters();
    s.primaryBar.Close();
    s.secondaryBar.Close();
    DestroyWindow(window);
}

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State& s = TheState();
    // Exceptions are stopped here because they must not pass through the system's calling frames.
    try {
        switch (message) {
            case WM_INITDIALOG:
                MakeOwnerDrawn(window, s.layout.clockId);
                MakeOwnerDrawn(window, s.layout.barId);
                MakeOwnerDrawn(window, s.layout.secondLineId);
                return TRUE;
            case WM_DRAWITEM:
                return TRUE;  // the painters draw these controls
            case WM_COMMAND:
                if (LOWORD(wParam) == s.layout.cancelId || LOWORD(wParam) == IDCANCEL) {
                    // Escape arrives as IDCANCEL even without a click, so this test makes a
                    // disabled cancel button block the keyboard as well.
                    if (!IsWindowEnabled(GetDlgItem(window, s.layout.cancelId))) return TRUE;
                    // Set before the window goes, so the caller can still learn from
                    // ProgressCancelled why it disappeared.
                    s.cancelled = true;
                    if (auto* flag = s.cancelFlag.load()) *flag = true;
                    CloseOnWindowThread(window);
                } else if (LOWORD(wParam) == s.layout.pauseId) {
                    s.paused = !s.paused;
                    if (auto* flag = s.pauseFlag.load()) *flag = s.paused.load();
                    std::lock_guard lock(s.textLock);
                    SetDlgItemTextW(window, s.layout.pauseId, (s.paused ? s.resumeCaption : s.pauseCaption).c_str());
                }
                return TRUE;
            case kFirstLineMessage: {
                // Takes ownership at once, so the text is freed even if a later step throws.
                std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
                HWND control = GetDlgItem(window, s.layout.firstLineId);
                RECT rect{};
                GetClientRect(control, &rect);
                std::vector<wchar_t> buffer(text->begin(), text->end());
                // PathCompactPathW shortens the text in place; the buffer gets MAX_PATH characters
                // of room and a terminator, so 10 characters make a buffer of 271.
                buffer.resize(text->size() + MAX_PATH + 1, L'\0');
                HDC dc = GetDC(control);
                // The path is measured with the font of this context, so it must be the dialog's
                // font for the result to fit.
                HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
                PathCompactPathW(dc, buffer.data(), static_cast<UINT>(rect.right));
                SelectObject(dc, old);
                ReleaseDC(control, dc);
                SetWindowTextW(control, buffer.data());
                // Only from here on may ProgressSetFirstLine post the next text.
                s.firstLinePending = false;
                return TRUE;
            }
            case kCloseMessage:
                CloseOnWindowThread(window);
                return TRUE;
            case WM_DESTROY:
                s.window = nullptr;
                // A button pressed through a sent message destroys the window inside GetMessageW,
                // which would otherwise go on waiting.
                PostQuitMessage(0);
                return TRUE;
            default:
                return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}

void RunWindowThread(HINSTANCE instance) {
    State& s = TheState();
    HWND window = CreateDialogParamW(instance, MAKEINTRESOURCEW(s.layout.dialogId), nullptr, DialogProcedure, 0);
    if (!window) {
        ShowLastError();
        s.windowFailed = true;
        return;
    }
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    {
        wchar_t caption[256] = {};
        // The template's caption serves as the title until ProgressSetTitle replaces it, so a
        // version set earlier still has a title before it.
        GetWindowTextW(window, caption, 256);
        std::lock_guard lock(s.textLock);
        s.title = caption;
    }
    if (!s.primaryBar) {
        s.primaryBar.Attach(LoadImageW(instance, MAKEINTRESOURCEW(s.layout.primaryBarBitmap), IMAGE_BITMAP, 0, 0,
                                       LR_CREATEDIBSECTION));
    }
    if (!s.secondaryBar) {
        s.secondaryBar.Attach(LoadImageW(instance, MAKEINTRESOURCEW(s.layout.secondaryBarBitmap), IMAGE_BITMAP, 0, 0,
                                         LR_CREATEDIBSECTION));
    }
    // Releases the waiting ProgressOpen, so title and pictures must be ready by now. It must also
    // precede the painters, which find their controls through it and stop when it is null.
    s.window = window;
    for (int i = 0; i < kPainterCount; ++i) {
        try {
            s.painters[i] = std::thread(RunPainter, i);
        } catch (...) {
            ShowLastError();
            s.painterFailed = true;
            ++s.paintersStarted;
            ++s.paintersEnded;
        }
    }
    MSG message;
    while (Window() != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    s.cancelFlag = nullptr;
    s.pauseFlag = nullptr;
}

// The opener waits for the window or for its failure: an exception on the way is the failure.
void RunWindowThreadGuarded(HINSTANCE instance) {
    // An exception leaving a thread function would end the whole process.
    try {
        RunWindowThread(instance);
    } catch (...) {
        if (Window() == nullptr) TheState().windowFailed = true;
    }
}

// The window thread may get here itself, and a thread cannot join itself.
void JoinWindowThread() {
    State& s = TheState();
    if (s.windowThread.joinable() && s.windowThread.get_id() != std::this_thread::get_id()) s.windowThread.join();
}

}  // namespace

// 3725 seconds give "01:02:05"; 360000 seconds are 100 hours and give "00:00:00". Negative values
// count as 0.
std::wstring ElapsedClockText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const int64_t hours = (seconds / 3600) % 100 == seconds / 3600 ? seconds / 3600 : 0;
    wchar_t text[16];
    swprintf(text, 16, L"%02d:%02d:%02d", static_cast<int>(hours), static_cast<int>(seconds / 60 % 60),
             static_cast<int>(seconds % 60));
    return text;
}

// The value is right-aligned and the total left-aligned, so the slash keeps its place as the
// numbers grow. Two 20-digit values with the separator need 43 characters, well within the buffer.
std::wstring BarCounterText(uint64_t value, uint64_t total) {
    wchar_t text[64];
    swprintf(text, 64, L"%13llu / %-13llu", static_cast<unsigned long long>(value),
             static_cast<unsigned long long>(total));
    return text;
}

bool ProgressOpen(const ProgressLayout& layout, HWND parent, std::atomic<bool>* cancelFlag,
                  std::atomic<bool>* pauseFlag, HINSTANCE instance) {
    State& s = TheState();
    for (int i = 0; i < 10 && Window() != nullptr; ++i) Sleep(100);
    if (Window() != nullptr) return false;
    // Joined before the reset below: the old thread's last act clears the two flag pointers and
    // could otherwise wipe the new ones. Assigning to a std::thread that is still joinable would
    // also end the process.
    JoinWindowThread();
    for (std::thread& painter : s.painters) {
        if (painter.joinable()) painter.join();
    }

    s.layout = layout;
    s.clockShown = true;
    {
        std::lock_guard lock(s.textLock);
        s.versionText.clear();
        s.title.clear();
        s.secondLine.clear();
        s.pauseCaption = L"停止(&S)";
        s.resumeCaption = L"再開(&S)";
    }
    // closing and cancelled must be false before the painters start, or they would end in their
    // first round.
    s.cancelled = s.paused = s.firstLinePending = s.closing = s.visible = false;
    s.windowFailed = false;
    s.current = s.total = s.secondary = 0;
    s.paintersStarted = s.paintersEnded = 0;
    s.painterFailed = false;
    s.cancelFlag = cancelFlag;
    s.pauseFlag = pauseFlag;
    // So that a test holds the run before its first block and then cancels.
    if (TestSwitchSet(TestSwitch::ProgressPaused)) {
        s.paused = true;
        if (pauseFlag) *pauseFlag = true;
    }

    if (!instance && parent) instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    if (!instance) instance = GetModuleHandleW(nullptr);
    try {
        s.windowThread = std::thread(RunWindowThreadGuarded, instance);
    } catch (...) {
        return false;
    }
    while (Window() == nullptr) {
        // A null window can mean "not yet" or "failed"; only this flag tells them apart and ends
        // the wait.
        if (s.windowFailed) {
            JoinWindowThread();
            return false;
        }
        Sleep(20);
    }
    s.startTime = NowSeconds();
    while (s.paintersStarted < kPainterCount && !s.windowFailed) {
        PumpWindow();
        Sleep(50);
    }
    // One missing painter fails the whole opening; ProgressClose ends those that did start.
    if (s.painterFailed) {
        ProgressClose();
        return false;
    }
    return true;
}

void ProgressShow(const std::wstring& title) {
    HWND window = Window();
    if (!window) return;
    ProgressSetTitle(title);
    TheState().visible = true;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    PumpWindow();
}

// Only the clock painter looks at visible; the other two go on painting while the window is
// hidden.
void ProgressHide() {
    HWND window = Window();
    if (!window) return;
    TheState().visible = false;
    ShowWindow(window, SW_HIDE);
    PumpWindow();
}

// Posted because a window can be destroyed only by the thread that created it; the join then waits
// for the end. After a cancel the window is already gone and only the join remains.
void ProgressClose() {
    if (HWND window = Window()) {
        ProgressHide();
        PostMessageW(window, kCloseMessage, 0, 0);
    }
    JoinWindowThread();
}

// The inner block ends the lock before ApplyCaption, which locks the same non-recursive mutex
// again.
void ProgressSetTitle(const std::wstring& title) {
    if (!Window()) return;
    {
        State& s = TheState();
        std::lock_guard lock(s.textLock);
        s.title = title;
    }
    ApplyCaption();
}

void ProgressSetVersion(const std::wstring& versionText) {
    if (!Window()) return;
    {
        State& s = TheState();
        std::lock_guard lock(s.textLock);
        s.versionText = versionText;
    }
    ApplyCaption();
}

void ProgressSetFirstLine(const std::wstring& text, bool wait) {
    State& s = TheState();
    HWND window = Window();
    if (!window) return;
    // The wait also ends when the window goes, since nobody would clear the flag then.
    if (s.firstLinePending) {
        if (!wait) return;
        while (s.firstLinePending && Window()) Sleep(10);
    }
    // Set before posting: the window thread could otherwise clear it first, and it would then stay
    // true with no message on its way.
    s.firstLinePending = true;
    auto copy = std::make_unique<std::wstring>(text);
    if (PostMessageW(window, kFirstLineMessage, 0, reinterpret_cast<LPARAM>(copy.get()))) {
        // The window thread owns the text only if the posting succeeded; otherwise copy frees it
        // here.
        copy.release();
    } else {
        s.firstLinePending = false;
    }
}

void ProgressSetSecondLine(const std::wstring& text) {
    if (!Window()) return;
    State& s = TheState();
    std::lock_guard lock(s.textLock);
    s.secondLine = text.substr(0, kSecondLineChars);
}

void ProgressSetCounts(uint64_t current, uint64_t total) {
    if (!Window()) return;
    State& s = TheState();
    // 120 of 100 is stored as 100, so the primary bar does not outgrow its control.
    if (current > total) current = total;
    s.total = total;
    s.current = current;
}

void ProgressAdd(uint64_t delta) {
    if (!Window() || delta == 0) return;
    State& s = TheState();
    const uint64_t total = s.total;
    const uint64_t current = s.current;
    // Compares with the remainder instead of adding first, so a huge delta cannot overflow. With
    // 90 of 100, adding 20 gives 100 and adding 5 gives 95.
    s.current = delta > total - std::min(current, total) ? total : current + delta;
}

// Zero hands the counter text back to the current value.
void ProgressSetSecondary(uint64_t value) {
    if (Window()) TheState().secondary = value;
}

void ProgressStartClock() {
    if (Window()) TheState().startTime = NowSeconds();
}

void ProgressShowClock(bool show) {
    if (Window()) TheState().clockShown = show;
}

namespace {
// The parameter enable is the state to set: false disables the button, and true changes nothing,
// as only an enabled button is touched.
void DisableButton(int id, bool enable) {
    HWND window = Window();
    if (!window) return;
    HWND button = GetDlgItem(window, id);
    if (IsWindowEnabled(button)) EnableWindow(button, enable ? TRUE : FALSE);
}
}  // namespace

void ProgressDisableCancel(bool enable) {
    DisableButton(TheState().layout.cancelId, enable);
}
void ProgressDisablePause(bool enable) {
    DisableButton(TheState().layout.pauseId, enable);
}

void ProgressSetPauseCaptions(const std::wstring& pauseCaption, const std::wstring& resumeCaption) {
    HWND window = Window();
    if (!window) return;
    State& s = TheState();
    {
        std::lock_guard lock(s.textLock);
        s.pauseCaption = pauseCaption;
        s.resumeCaption = resumeCaption;
    }
    // Outside the lock, because this call waits for the window thread, which may itself be waiting
    // for textLock in its pause branch.
    SetDlgItemTextW(window, s.layout.pauseId, (s.paused ? resumeCaption : pauseCaption).c_str());
}

// Cancelling is tested before pausing, so a cancel during a pause ends the wait with true. A
// window that has gone without a cancel ends it with false, even if paused is still set.
bool ProgressWaitWhilePaused() {
    State& s = TheState();
    for (;;) {
        ProgressPump();
        if (s.cancelled) return true;
        if (!s.paused || !Window()) return false;
        Sleep(250);
    }
}

bool ProgressCancelled() {
    return TheState().cancelled;
}
bool ProgressPaused() {
    return TheState().paused;
}
void ProgressPump() {
    PumpWindow();
}

}  // namespace quendra

/*
 * Feeds and paints a list control whose texts stay in the caller's row vector: the control is told
 * only the row count and asks for each text through OnNotify. The vector is held by reference, so
 * it must be changed first and RowsAppended or RowsCleared called afterwards. Custom draw colours
 * the rows and then fills the area around them in step. A window subclass follows the mouse and
 * moves a single tool tip from cell to cell. Attach has to run before any of this has an effect.
 */
#include "runner/row_list.h"

#include <windowsx.h>

#include <algorithm>

namespace quendra::runner {

namespace {

// Starting widths only; FitColumns replaces them when rows arrive.
constexpr int kItemColumnWidth = 60;
constexpr int kContentColumnWidth = 184;
constexpr COLORREF kStripeColour = RGB(240, 247, 249);
// What a cell needs beside its text; also the margin by which a text counts as not fitting.
constexpr int kCellPadding = 12;
// The longest text a cell's tool tip shows.
constexpr size_t kTipMaxLength = 1011;
// Together with the list's handle this identifies the tool, so Attach and TrackCell must use the
// same number.
constexpr UINT_PTR kTipTool = 1;
constexpr UINT_PTR kSubclassId = 1;

void AddColumn(HWND list, int index, const wchar_t* title, int width) {
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t*>(title);
    column.cx = width;
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

// The width is that of the bare text in the list's font. A column of exactly this width would cut
// the text, so callers add kCellPadding.
int TextWidth(HWND list, const std::wstring& text) {
    return static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

}  // namespace

// The subclass holds a raw pointer to this object and must not outlive it. If the window went
// first, WM_NCDESTROY has already cleared list_ and nothing is left to remove.
RowList::~RowList() {
    if (list_ != nullptr) RemoveWindowSubclass(list_, Subclass, kSubclassId);
}

void RowList::Attach(HWND list, HWND dialog) {
    list_ = list;
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    AddColumn(list, 0, L"処理項目", kItemColumnWidth);
    AddColumn(list, 1, L"内容", kContentColumnWidth);
    ListView_SetBkColor(list, RGB(255, 255, 255));
    stripeBrush_.Attach(CreateSolidBrush(kStripeColour));

    // Our own tool tip, because the list's label tips know nothing of cells beyond the first column.
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    // The list works without a tip: when creation fails, tip_ stays null and the code that uses it
    // checks for that.
    if (tip_ != nullptr) {
        // The zeroed rectangle covers no area, so the tool cannot trigger until TrackCell gives it
        // a cell.
        TTTOOLINFOW tool = {};
        tool.cbSize = sizeof(tool);
        tool.hwnd = list;
        tool.uId = kTipTool;
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        RECT bounds = {};
        GetWindowRect(list, &bounds);
        // Setting a maximum width also turns on line wrapping; without it a long text would be one
        // endless line.
        SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, bounds.right - bounds.left);
    }
    SetWindowSubclass(list, Subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

// Expects rows_ to have grown already. Before Attach, or after the window is gone, it does
// nothing, and the next call with a list measures the rows it missed.
void RowList::RowsAppended() {
    if (list_ == nullptr) return;
    const int count = static_cast<int>(rows_.size());
    ListView_SetItemCountEx(list_, count, LVSICF_NOSCROLL);
    // Each row is measured once: with 40 rows measured and 43 present, only the last three are.
    // The width only grows until RowsCleared resets it.
    for (; measured_ < rows_.size(); ++measured_) {
        itemWidth_ = std::max(itemWidth_, TextWidth(list_, rows_[measured_].item) + kCellPadding);
    }
    if (count > 0) ListView_EnsureVisible(list_, count - 1, FALSE);
    FitColumns();
    // Rows come in bursts without a paint between them; scrolling what was never painted leaves
    // stale pixels, so the whole list is painted afresh.
    InvalidateRect(list_, nullptr, TRUE);
    // The list may have scrolled under a resting pointer, so the remembered cell may now show
    // another row.
    ForgetTip();
}

// Expects the owner to empty rows_ itself. The measurements are reset even without a list, so that
// rows added later are measured from the first one.
void RowList::RowsCleared() {
    measured_ = 0;
    itemWidth_ = 0;
    if (list_ == nullptr) return;
    ListView_SetItemCountEx(list_, 0, 0);
    InvalidateRect(list_, nullptr, TRUE);
    ForgetTip();
}

// The first column gets its widest text and the second what is left: a client width of 300, a
// first column of 70 and an edge of 2 leave 228. A first column wider than the client area leaves
// 0, never a negative width.
void RowList::FitColumns() {
    if (itemWidth_ > 0) ListView_SetColumnWidth(list_, 0, itemWidth_);
    RECT client = {};
    GetClientRect(list_, &client);
    const int rest = client.right - ListView_GetColumnWidth(list_, 0) - GetSystemMetrics(SM_CXEDGE);
    ListView_SetColumnWidth(list_, 1, std::max(rest, 0));
}

// Any column but 0 reads the content. The row is not checked here; callers must have compared it
// with rows_.size().
const std::wstring& RowList::CellText(size_t row, int column) const {
    return column == 0 ? rows_[row].item : rows_[row].content;
}

bool RowList::OnNotify(NMHDR* header, LRESULT& result) {
    if (list_ == nullptr || header->hwndFrom != list_) return false;
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
            if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
                // The control's count can lag behind rows_, for example between clearing the
                // vector and RowsCleared, so a row it asks for may no longer exist.
                const bool known = item.iItem >= 0 && static_cast<size_t>(item.iItem) < rows_.size();
                // Copies at most cchTextMax - 1 characters and the terminating null, so a longer
                // text is cut instead of overrunning the control's buffer.
                lstrcpynW(item.pszText, known ? CellText(item.iItem, item.iSubItem).c_str() : L"", item.cchTextMax);
            }
            result = 0;
            return true;
        }
        case NM_CUSTOMDRAW:
            result = CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(header));
            return true;
        default:
            return false;
    }
}

// Must agree with RowColour for the same row, or the free area would show a seam beside the cells.
// Rows count from 0, so the second, fourth and so on are striped. The caller must not delete the
// brush: it belongs to the system or to stripeBrush_.
HBRUSH RowList::RowBrush(int row) const {
    if (!IsWindowEnabled(list_)) return GetSysColorBrush(COLOR_BTNFACE);
    if (row % 2 == 1) return static_cast<HBRUSH>(stripeBrush_.Get());
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

COLORREF RowList::RowColour(int row) const {
    if (!IsWindowEnabled(list_)) return GetSysColor(COLOR_BTNFACE);
    return row % 2 == 1 ? kStripeColour : RGB(255, 255, 255);
}

// The text goes with its background: black on the list's own stripes, the system's button text on
// its button face. The system's window text would be white on white in a dark scheme.
COLORREF RowList::TextColour() const {
    return IsWindowEnabled(list_) ? RGB(0, 0, 0) : GetSysColor(COLOR_BTNTEXT);
}

// The control sends the later stages only when the earlier return value asks for them: the first
// answer requests the rows and the final stage, the row's answer requests its cells. Dropping one
// of these flags silently ends the colouring or the fill below.
LRESULT RowList::CustomDraw(NMLVCUSTOMDRAW& draw) const {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPREPAINT:
            draw.clrTextBk = RowColour(static_cast<int>(draw.nmcd.dwItemSpec));
            draw.clrText = TextColour();
            return CDRF_NEWFONT | CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            draw.clrTextBk = RowColour(static_cast<int>(draw.nmcd.dwItemSpec));
            draw.clrText = TextColour();
            return CDRF_NEWFONT;
        case CDDS_POSTPAINT:
            PaintFreeArea(draw.nmcd.hdc);
            return CDRF_DODEFAULT;
        default:
            return CDRF_DODEFAULT;
    }
}

int RowList::RowHeight() const {
    if (ListView_GetItemCount(list_) > 0) {
        RECT row = {};
        if (ListView_GetItemRect(list_, 0, &row, LVIR_BOUNDS)) return row.bottom - row.top;
    }
    // Without rows the list still knows how tall one would be.
    const DWORD one = ListView_ApproximateViewRect(list_, -1, -1, 1);
    // The difference cancels whatever height both estimates share: 21 for one row and 4 for none
    // give 17.
    const DWORD none = ListView_ApproximateViewRect(list_, -1, -1, 0);
    return static_cast<int>(HIWORD(one)) - static_cast<int>(HIWORD(none));
}

// The list paints only its rows; the stripes go on below them and beside the last column.
void RowList::PaintFreeArea(HDC dc) const {
    const int height = RowHeight();
    // A height of 0 would keep the loop below from ever advancing.
    if (height <= 0) return;
    RECT client = {};
    GetClientRect(list_, &client);
    const int count = ListView_GetItemCount(list_);
    int index = 0;
    int top = client.top;
    int rowsRight = client.left;
    if (count > 0) {
        // Starts at the first visible row and its real top edge, so bands line up with the rows
        // and keep their stripe when the list is scrolled.
        index = ListView_GetTopIndex(list_);
        RECT row = {};
        ListView_GetItemRect(list_, index, &row, LVIR_BOUNDS);
        top = row.top;
        rowsRight = row.right;
    }
    for (int y = top; y < client.bottom; y += height, ++index) {
        // Beside an existing row only the strip right of its last column is filled; past the last
        // row the band spans the full width. With 3 rows, index 2 starts at rowsRight and index 3
        // at the left edge.
        RECT band = {index < count ? rowsRight : client.left, y, client.right, y + height};
        if (band.left < band.right) FillRect(dc, &band, RowBrush(index));
    }
}

void RowList::ForgetTip() {
    tipRow_ = -1;
    tipColumn_ = -1;
    if (tip_ != nullptr) SendMessageW(tip_, TTM_POP, 0, 0);
}

// Points the one tool at the cell under the pointer, or at nothing when its text fits.
void RowList::TrackCell(POINT point) {
    if (tip_ == nullptr) return;
    LVHITTESTINFO hit = {};
    hit.pt = point;
    int row = static_cast<int>(SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    int column = hit.iSubItem;
    // Every miss becomes the same pair of -1, so moving about outside the cells counts as no
    // change.
    if (row < 0 || static_cast<size_t>(row) >= rows_.size() || (hit.flags & LVHT_ONITEM) == 0) row = column = -1;
    // Mouse moves within one cell end here, without measuring the text again or disturbing a tip
    // on show.
    if (row == tipRow_ && column == tipColumn_) return;
    tipRow_ = row;
    tipColumn_ = column;

    std::wstring text;
    RECT visible = {};
    if (row >= 0) {
        RECT cell = {};
        // On input this message takes the column in top and the wanted part in left; on success it
        // overwrites both with the cell's rectangle.
        cell.top = column;
        cell.left = LVIR_LABEL;
        RECT client = {};
        GetClientRect(list_, &client);
        if (SendMessageW(list_, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell)) &&
            IntersectRect(&visible, &cell, &client)) {
            const std::wstring& full = CellText(row, column);
            // Compares with the part of the cell inside the client area: a text of 95 needs 107,
            // so a visible width of 100 gets a tip and 110 does not.
            if (TextWidth(list_, full) + kCellPadding > visible.right - visible.left) {
                text = full.substr(0, kTipMaxLength);
            } else {
                // An empty rectangle switches the tool off for a cell whose text fits.
                visible = {};
            }
        }
    }
    TTTOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.hwnd = list_;
    tool.uId = kTipTool;
    tool.rect = visible;
    tool.lpszText = text.data();
    SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Sees the list's messages before the list does and passes each of them on, so the list's own
// behaviour stays as it was.
LRESULT CALLBACK RowList::Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self) {
    auto* rowList = reinterpret_cast<RowList*>(self);
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && rowList->tip_ != nullptr) {
        // The tool is moved before the event is relayed, so the tip judges the pointer against the
        // new cell.
        if (message == WM_MOUSEMOVE) rowList->TrackCell({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        MSG relayed = {window, message, wParam, lParam, 0, {}};
        SendMessageW(rowList->tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    } else if (message == WM_NCDESTROY) {
        // This is the last message a window gets. Clearing the handles turns later calls and the
        // destructor into no-ops.
        RemoveWindowSubclass(window, Subclass, id);
        rowList->list_ = nullptr;
        rowList->tip_ = nullptr;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace quendra::runner

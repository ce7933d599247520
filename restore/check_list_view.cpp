/*
 * Shows the check rows in an owner-drawn list view and answers the measure and draw messages its
 * parent passes on. Attach comes first: it stores the window and creates the columns and empty
 * rows, whose text SetRows then overwrites. SetRows also keeps a copy of the rows, and Draw paints
 * from that copy, taking only the font and the column widths from the list.
 */
#include "restore/check_list_view.h"

#include <commctrl.h>

#include "shared/handle.h"

namespace quendra::restore {

namespace {

constexpr int kColumnCount = 3;
constexpr int kInitialColumnWidth = 24;
constexpr int kCellPadding = 2;

const std::wstring& CellText(const CheckRow& row, int column) {
    return column == 0 ? row.state : (column == 1 ? row.name : row.detail);
}

}  // namespace

void CheckListView::Attach(HWND listView) {
    // Set before the resizing below, because Measure refuses every request while list_ is null.
    list_ = listView;
    ListView_SetExtendedListViewStyle(list_, LVS_EX_INFOTIP);
    for (int column = 0; column < kColumnCount; ++column) {
        LVCOLUMNW header{};
        header.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
        header.fmt = LVCFMT_LEFT;
        header.cx = kInitialColumnWidth;
        header.iSubItem = column;
        ListView_InsertColumn(list_, column, &header);
    }
    // The items must exist before SetRows runs, since setting an item's text does not create the
    // item.
    for (size_t row = 0; row < kCheckRowCount; ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        item.pszText = const_cast<wchar_t*>(L"");
        ListView_InsertItem(list_, &item);
    }
    // The list measured its rows while the dialog was being created, before the dialog could answer;
    // a change of size makes it measure them again.
    RECT bounds{};
    GetWindowRect(list_, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(list_, nullptr, 0, 0, width, height + 1, flags);
    SetWindowPos(list_, nullptr, 0, 0, width, height, flags);
    SetRows(InitialCheckRows());
}

void CheckListView::SetRows(const CheckRows& rows) {
    rows_ = rows;
    for (size_t row = 0; row < kCheckRowCount; ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            ListView_SetItemText(list_, static_cast<int>(row), column,
                                 const_cast<wchar_t*>(CellText(rows_[row], column).c_str()));
        }
    }
    // Has to follow the texts, which the automatic width measures. With this option the last
    // column also fills the width that remains.
    for (int column = 0; column < kColumnCount; ++column) {
        ListView_SetColumnWidth(list_, column, LVSCW_AUTOSIZE_USEHEADER);
    }
    SetWindowTextW(list_, CheckRowsText(rows_).c_str());
    // Draw reads rows_, so the whole list is repainted to show the new copy.
    InvalidateRect(list_, nullptr, TRUE);
}

bool CheckListView::Measure(MEASUREITEMSTRUCT& item) const {
    // The measure message carries no window handle, so the list is recognised by its control ID.
    if (item.CtlType != ODT_LISTVIEW || !list_ || item.CtlID != static_cast<UINT>(GetDlgCtrlID(list_))) return false;
    // A row is as high as a CJK character of the list's font, plus one pixel.
    MemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return false;
    HGDIOBJ old = SelectObject(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageW(list_, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc.Get(), L"漢", 1, &extent);
    // The font is only borrowed, so the old object goes back before the DC is deleted.
    SelectObject(dc.Get(), old);
    item.itemHeight = static_cast<UINT>(extent.cy + 1);
    return true;
}

bool CheckListView::Draw(const DRAWITEMSTRUCT& item) const {
    if (item.CtlType != ODT_LISTVIEW || item.hwndItem != list_) return false;
    // Keeps the index into rows_ in range. The message still counts as handled, with nothing
    // painted.
    if (item.itemID >= kCheckRowCount) return true;
    const CheckRow& row = rows_[item.itemID];
    HDC dc = item.hDC;
    // A selected row is drawn like any other: the list is read, not chosen from.
    FillRect(dc, &item.rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list_, WM_GETFONT, 0, 0)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    int left = item.rcItem.left;
    for (int column = 0; column < kColumnCount; ++column) {
        const int width = ListView_GetColumnWidth(list_, column);
        // The padding comes off both sides: a column 24 wide starting at 0 has its text between 2
        // and 22.
        RECT cell{left + kCellPadding, item.rcItem.top, left + width - kCellPadding, item.rcItem.bottom};
        // DT_NOPREFIX prints an ampersand as it stands instead of underlining the next character.
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (column == 0 ? DT_CENTER : DT_LEFT);
        const std::wstring& text = CellText(row, column);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &cell, format);
        left += width;
    }
    SelectObject(dc, old);
    return true;
}

}  // namespace quendra::restore

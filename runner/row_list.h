// The rows list of the progress dialog: a virtual report list without header, two columns sized
// to the rows, striped painting and a tool tip with the full text of a cell that does not fit.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <string>
#include <vector>

#include "runner/progress_row.h"
#include "shared/handle.h"

namespace quendra::runner {

class RowList {
public:
    explicit RowList(const std::vector<ProgressRow>& rows) : rows_(rows) {}
    ~RowList();
    RowList(const RowList&) = delete;
    RowList& operator=(const RowList&) = delete;

    // Takes over the list control of the dialog: columns, styles, tool tip.
    void Attach(HWND list, HWND dialog);
    // After rows were appended: the new count, the last row in view, the column widths.
    void RowsAppended();
    void RowsCleared();

    // The list's notifications (texts, custom draw); true when handled.
    bool OnNotify(NMHDR* header, LRESULT& result);

private:
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    const std::wstring& CellText(size_t row, int column) const;
    void FitColumns();
    int RowHeight() const;
    HBRUSH RowBrush(int row) const;
    COLORREF RowColour(int row) const;
    COLORREF TextColour() const;
    LRESULT CustomDraw(NMLVCUSTOMDRAW& draw) const;
    void PaintFreeArea(HDC dc) const;
    void TrackCell(POINT point);
    void ForgetTip();

    const std::vector<ProgressRow>& rows_;
    HWND list_ = nullptr;
    HWND tip_ = nullptr;  // owned by the dialog, destroyed with it
    GdiObject stripeBrush_;
    size_t measured_ = 0;  // rows whose item text width is known
    int itemWidth_ = 0;    // widest item text so far, with its padding
    int tipRow_ = -1, tipColumn_ = -1;
};

}  // namespace quendra::runner

// The restore dialog's check list as a window: an owner-drawn list view of three columns and seven
// fixed rows. What the rows say comes from check_list.h.
#pragma once

#include <windows.h>

#include "restore/check_list.h"

namespace quendra::restore {

class CheckListView {
public:
    // Builds the columns and the rows with their initial marks in the list view.
    void Attach(HWND listView);
    // Writes every row, widens the columns to their contents, and keeps the rows in the list's
    // window text as well (see CheckRowsText).
    void SetRows(const CheckRows& rows);
    const CheckRows& Rows() const { return rows_; }

    // The parent's WM_MEASUREITEM and WM_DRAWITEM for this list; false when they are for another control.
    bool Measure(MEASUREITEMSTRUCT& item) const;
    bool Draw(const DRAWITEMSTRUCT& item) const;

private:
    HWND list_ = nullptr;
    CheckRows rows_{};
};

}  // namespace quendra::restore

// The rows of the restore dialog's check list, computed from what the checks found: the seven
// checks, then what the recovery files can do for the set.
// Portable: no window is involved; the list view only shows these rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "restore/recovery_outlook.h"

namespace quendra::restore {

// What one refresh of the checks found, in the terms the rows need.
struct CheckFacts {
    int64_t freeBytes = -1;  // of the output volume, -1 when unknown
    int64_t totalSize = 0;   // of the restore file, as the refresh found it
    bool checkFreeSpace = true;
    bool formatOk = false;  // the FAT 4 GB rule passed
    std::wstring fileSystemName;
    size_t pieceCount = 0;
    bool restoreFileExists = false;
    int infoState = 0;  // -1 invalid, 0 missing, 1 valid
    bool passwordFileExists = false;
    bool passwordMatched = false;
    RecoveryFacts recovery;
};

// One row as shown: column 0 the state mark, column 1 the check's name, column 2 the detail.
struct CheckRow {
    std::wstring state;
    std::wstring name;
    std::wstring detail;
};

inline constexpr size_t kCheckRowCount = 8;
using CheckRows = std::array<CheckRow, kCheckRowCount>;

struct CheckOutcome {
    CheckRows rows;
    bool mayStart = false;  // whether the restore may start
};

// The rows before the first refresh: "？" in rows 0 to 5 and 7, an ideographic space in row 6.
CheckRows InitialCheckRows();

CheckOutcome EvaluateChecks(const CheckFacts& facts);

// The rows as lines "state\tname\tdetail\r\n", in order: the list's text for readers that cannot
// look into the list view (screen readers, tests in another process).
std::wstring CheckRowsText(const CheckRows& rows);

}  // namespace quendra::restore

// The rows of a list view that belongs to another process, as the user sees them: the texts are
// asked for with LVM_GETITEMTEXTW through memory allocated in that process, since a pointer of
// the asking process means nothing there.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quendra::test {

// Every row's texts, columns 0 to columns - 1; empty when the list or its process cannot be reached.
// A row that goes while it is read may come back with empty texts.
std::vector<std::vector<std::wstring>> ReadListView(HWND list, int columns);

}  // namespace quendra::test

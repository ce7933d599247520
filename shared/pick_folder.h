// The shell's folder browser and the system's file-open dialog.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

namespace quendra {

inline constexpr wchar_t kPickFolderTitle[] = L"フォルダを選んでください";

// The folder browser for file-system folders in the new dialog style. It opens on initialFolder
// (the documents folder when empty) and shows the selected path in its status text, unless the
// caller's own callback takes over. The chosen folder with a trailing backslash, or none.
std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& title = kPickFolderTitle,
                                       const std::wstring& initialFolder = L"", BFFCALLBACK callback = nullptr,
                                       LPARAM callbackData = 0);

struct FileFilter {
    std::wstring name;     // "text (*.txt)"
    std::wstring pattern;  // "*.txt"
};

struct PickFileOptions {
    std::vector<FileFilter> filters;  // empty: text files and all files
    std::wstring defaultExtension;
    std::wstring title;
    std::wstring initialFolder;
    bool multiSelect = false;
    size_t bufferChars = 2049;  // with multiSelect: the caller's limit plus two
};

// The explorer-style file-open dialog for existing files; the current folder is left as it was.
// The chosen path, or with multiSelect the folder and the names separated by zero characters as
// the system gives them; none when the user cancels or the dialog fails.
std::optional<std::wstring> PickFile(HWND owner, const PickFileOptions& options = {});

}  // namespace quendra

#include "shared/pick_folder.h"

#include <commdlg.h>

#include <algorithm>
#include <memory>

#include "shared/files.h"
#include "shared/handle.h"
#include "shared/path_text.h"
#include "shared/system_info.h"

namespace quendra {

namespace {

constexpr int kDocumentsFolder = 5;
constexpr size_t kSingleFileChars = 2047;

// The file dialog's library brings the print spooler's with it, and under Wine the spooler loads a
// printing system's libraries: linked, it cost every start of the programs some hundredths of a second.
// Loaded when a file is first picked, from the system folder only.
using GetOpenFileNameFunction = BOOL(WINAPI*)(OPENFILENAMEW*);

GetOpenFileNameFunction OpenFileDialog() {
    static const ModuleHandle library = LoadSystemLibrary(L"comdlg32.dll");
    return LibraryFunction<GetOpenFileNameFunction>(library, "GetOpenFileNameW");
}

int CALLBACK ShowSelection(HWND browser, UINT message, LPARAM parameter, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
    } else if (message == BFFM_SELCHANGED) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter), path)) {
            SendMessageW(browser, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path));
        }
    }
    return 0;
}

std::wstring FilterText(const std::vector<FileFilter>& filters) {
    std::wstring text;
    for (const FileFilter& filter : filters) text += filter.name + L'\0' + filter.pattern + L'\0';
    return text + L'\0';
}

}  // namespace

std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& title, const std::wstring& initialFolder,
                                       BFFCALLBACK callback, LPARAM callbackData) {
    std::wstring start = initialFolder.empty() ? SpecialFolderPath(kDocumentsFolder) : initialFolder;
    // The browser selects a folder given without its trailing backslash (C:\ stays as it is).
    std::wstring selection = RemoveTrailingBackslash(start);
    std::wstring caption = title.empty() ? std::wstring(kPickFolderTitle) : title;

    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = caption.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_STATUSTEXT;
    info.lpfn = callback ? callback : ShowSelection;
    info.lParam = callback ? callbackData : reinterpret_cast<LPARAM>(selection.c_str());

    ItemIdListOwner chosen(SHBrowseForFolderW(&info));
    if (!chosen) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen.get(), path)) return std::nullopt;
    return AddTrailingBackslash(path);
}

std::optional<std::wstring> PickFile(HWND owner, const PickFileOptions& options) {
    std::vector<FileFilter> filters = options.filters;
    if (filters.empty()) filters = {{L"text (*.txt)", L"*.txt"}, {L"All files (*.*)", L"*.*"}};
    std::wstring filterText = FilterText(filters);
    size_t chars = options.multiSelect ? std::max<size_t>(options.bufferChars, 3) - 2 : kSingleFileChars;
    std::wstring buffer(chars + 2, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filterText.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(chars);
    dialog.lpstrInitialDir = options.initialFolder.empty() ? nullptr : options.initialFolder.c_str();
    dialog.lpstrTitle = options.title.empty() ? nullptr : options.title.c_str();
    dialog.lpstrDefExt = options.defaultExtension.empty() ? nullptr : options.defaultExtension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (options.multiSelect) dialog.Flags |= OFN_ALLOWMULTISELECT;

    // A failure reads like a cancel.
    const GetOpenFileNameFunction getOpenFileName = OpenFileDialog();
    if (!getOpenFileName || !getOpenFileName(&dialog)) return std::nullopt;
    if (!options.multiSelect) return std::wstring(buffer.c_str());
    // The names end at the first double zero.
    size_t end = buffer.find(std::wstring(2, L'\0'));
    return buffer.substr(0, end == std::wstring::npos ? buffer.size() : end);
}

}  // namespace quendra

// Edit boxes that take a file or folder dragged onto them from the shell. Only the first item of
// a drop counts; a shell link stands for its target. The edit shows what it accepts and then
// tells its dialog, by kMsgPathDropped with its control id, that something was dropped.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>

namespace quendra::app {

inline constexpr UINT kMsgPathDropped = 32778;

// The target of a shell link (network targets in their UNC form), or the path itself when it is
// no link or the link cannot be read. Needs COM on the calling thread.
std::wstring ResolveShellLink(const std::wstring& path);

// What an edit does with a dropped path (after link resolution): none when the path does not
// exist; otherwise whether the edit takes it into its text.
std::optional<bool> AcceptsDroppedPath(const std::wstring& path, bool refuseFiles);

class DropEdit {
public:
    DropEdit() = default;
    ~DropEdit();
    DropEdit(const DropEdit&) = delete;
    DropEdit& operator=(const DropEdit&) = delete;

    void Attach(HWND edit);
    // Folders only (the destination and the move folder).
    void RefuseFiles(bool refuse) { refuseFiles_ = refuse; }
    bool RefusesFiles() const { return refuseFiles_; }

    // The drop of one path, as a drop from the shell handles it.
    void Drop(const std::wstring& path);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data);
    void OnDropFiles(HDROP drop);

    HWND edit_ = nullptr;
    bool refuseFiles_ = false;
};

}  // namespace quendra::app

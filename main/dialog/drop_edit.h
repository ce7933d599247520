// Edit boxes that take a file or folder dragged onto them from the shell. Only the first item of
// a drop counts; a shell link stands for its target. The edit shows what it accepts and then
// tells its dialog, by kMsgPathDropped with its control id, that something was dropped.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>

#include "main/dialog/subclassed_control.h"

namespace quendra::app {

inline constexpr UINT kMsgPathDropped = 32778;

// The target of a shell link (network targets in their UNC form), or the path itself when it is
// no link or the link cannot be read. Needs COM on the calling thread.
std::wstring ResolveShellLink(const std::wstring& path);

// What an edit does with a dropped path (after link resolution): none when the path does not
// exist; otherwise whether the edit takes it into its text.
std::optional<bool> AcceptsDroppedPath(const std::wstring& path, bool refuseFiles);

// Attach it to an edit box, which then accepts drops.
class DropEdit : public SubclassedControl {
public:
    void Attach(HWND edit);
    // Folders only (the destination and the move folder).
    void RefuseFiles(bool refuse) { refuseFiles_ = refuse; }
    bool RefusesFiles() const { return refuseFiles_; }

    // The drop of one path, as a drop from the shell handles it.
    void Drop(const std::wstring& path);

private:
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnDropFiles(HDROP drop);

    bool refuseFiles_ = false;
};

}  // namespace quendra::app

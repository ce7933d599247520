// Dialog 100: the program's name and version, its legal notice, and the system it runs on.
#pragma once

#include <windows.h>

#include "main/frame/app_record.h"

namespace quendra::app {

// Modal over owner (which may be hidden: the box then stands on its own); returns when closed.
void ShowAboutBox(HINSTANCE instance, HWND owner, const ApplicationRecord& record);

}  // namespace quendra::app

// The application record: what the main program reads about itself and its surroundings once at
// start-up. The start folder is the current directory then, not the program's own folder: the
// settings, the hand-over file, the help file and the split runner are all looked up there.
#pragma once

#include <string>

#include "shared/version_info.h"

namespace quendra::app {

struct ApplicationRecord {
    std::wstring baseName;  // the program's file name without extension: mutex and window property
    VersionInfo version;    // internal name, product name, company, legal notice, "%d.%d.%d.%d"
    ProgramEnvironment environment;

    const std::wstring& StartFolder() const { return environment.currentFolder; }
    std::wstring SettingsPath() const { return StartFolder() + L"Quendra.ini"; }
    std::wstring HelpPath() const { return StartFolder() + L"Quendra.chm"; }
};

// Values whose query fails stay empty, and so do the ones after them; the start goes on.
ApplicationRecord ReadApplicationRecord();

// The program's file name without its extension.
std::wstring ProgramBaseName();

}  // namespace quendra::app

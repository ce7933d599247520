// The two places where the main program hands something to the system that a test must never let
// happen for real: stopping the computer, and opening a document in its viewer. The program links
// exactly one definition of these functions: the system's own (main/system_seams.cpp) in Quendra.exe,
// a recording one in the test build of the program. Nothing read at run time can switch them.
#pragma once

#include <string>

#include "main/frame/computer_stop.h"

namespace quendra::app {

class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Opens a document with its default program; false when the system reports failure.
    virtual bool Open(const std::wstring& path) = 0;
};

ComputerStopper& TheComputerStopper();
DocumentOpener& TheDocumentOpener();

}  // namespace quendra::app

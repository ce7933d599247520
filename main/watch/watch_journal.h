// What watch mode did, beyond what its job list shows: each start with its command line and process
// id, each end with its exit code, each after-processing. The shipped program links a journal that
// keeps nothing (system_seams.cpp); the test build of the program one that writes the lines out, for
// tests that drive the real program. Nothing read at run time switches it.
#pragma once

#include <string>

namespace quendra::watch {

class WatchJournal {
public:
    virtual ~WatchJournal() = default;
    // One line: a word, then tab-separated fields ("run\tNAME\tPID").
    virtual void Note(const std::wstring& line) = 0;
};

WatchJournal& TheWatchJournal();

}  // namespace quendra::watch

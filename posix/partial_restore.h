// The file a restore is joined into before it takes its name. Every run has its own, beside the
// restore file (".NAME.restoring.XXXXXX"), and holds a lock on it while it lives: another run at the
// same time neither removes it nor puts it in place, and a file of the pattern that nobody holds is
// what a killed run left behind.
#pragma once

#include <string>

#include "posix/file_descriptor.h"

namespace quendra::posix {

class PartialRestore {
public:
    explicit PartialRestore(std::string restorePath) : restorePath_(std::move(restorePath)) {}
    ~PartialRestore();  // removes the file unless it was put in place
    PartialRestore(const PartialRestore&) = delete;
    PartialRestore& operator=(const PartialRestore&) = delete;

    // Makes the file and takes its lock; false with errno set.
    bool Create();
    const std::string& Path() const { return path_; }
    // Where the data go; Close reports the last write error as close() does (the lock stays).
    int Descriptor() const { return data_.Get(); }
    int Close() { return data_.Close(); }

    // Puts this run's file under the restore file's name: over an existing file only with replace.
    // false with errno set (EEXIST: a restore file is there).
    bool Place(bool replace);

private:
    bool StillOurs() const;

    std::string restorePath_;
    std::string path_;
    FileDescriptor data_;
    FileDescriptor lock_;
    bool placed_ = false;
};

// The name every run's file for restorePath begins with.
std::string PartialRestorePrefix(const std::string& restorePath);

// Removes the files of killed runs for restorePath (of the pattern, and locked by nobody); a run
// that is still joining keeps its file. The number removed.
int RemoveLeftoverRestores(const std::string& restorePath);

}  // namespace quendra::posix

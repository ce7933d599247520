/*
 * Turns the partial transfers of POSIX calls into whole ones, and makes and examines folders.
 * ReadFull and ReadFullAt hand their system call to Fill as a lambda, so both share one loop and
 * one way of reporting; WriteFull has a loop of its own. The folder functions hold no state and
 * judge by what the system reports.
 */
#include "posix/file_system.h"

#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#elif defined(__APPLE__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include <cerrno>
#include <cstring>

namespace quendra::posix {

namespace {

// Reads until size bytes are there or the file ends; read(got) reads at the got'th byte.
template <typename Read>
int64_t Fill(size_t size, Read read) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // A read of 0 is the end of the file, not an error: 10 bytes left and a size of 16 give
        // 10.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

}  // namespace

int64_t ReadFull(int fd, uint8_t* buffer, size_t size) {
    return Fill(size, [&](size_t got) { return read(fd, buffer + got, size - got); });
}

int64_t ReadFullAt(int fd, uint8_t* buffer, size_t size, int64_t offset) {
    return Fill(size, [&](size_t got) {
        // pread takes the place explicitly, so it has to move on with got just as the buffer does.
        return pread(fd, buffer + got, size - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
    });
}

bool WriteFull(int fd, const uint8_t* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool MakeFolders(const std::string& folder) {
    std::string path;
    size_t start = 0;
    while (start <= folder.size()) {
        const size_t slash = folder.find('/', start);
        const size_t end = slash == std::string::npos ? folder.size() : slash;
        path = folder.substr(0, end);
        // An absolute path gives an empty first part, which is skipped. EEXIST passes even if a
        // plain file has the name; the stat below decides.
        if (!path.empty() && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFatVolume(const std::string& folder) {
#if defined(__linux__)
    struct statfs info {};
    constexpr long kMsdosMagic = 0x4d44;
    // A folder that cannot be examined counts as not FAT.
    return statfs(folder.c_str(), &info) == 0 && info.f_type == kMsdosMagic;
#elif defined(__APPLE__)
    struct statfs info {};
    return statfs(folder.c_str(), &info) == 0 && std::strcmp(info.f_fstypename, "msdos") == 0;
#else
    (void)folder;
    return false;
#endif
}

}  // namespace quendra::posix

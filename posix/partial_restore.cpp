#include "posix/partial_restore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

namespace quendra::posix {

namespace {

constexpr const char* kMark = ".restoring.";
constexpr size_t kUniqueChars = 6;
constexpr size_t kNameBytesMax = 255;

struct SplitPath {
    std::string folder;  // with its "/", or empty
    std::string name;
};

SplitPath Split(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The prefix's name part, cut where the whole name would pass the longest name a folder holds.
std::string PrefixName(const std::string& restoreName) {
    std::string name = "." + restoreName;
    const size_t room = kNameBytesMax - std::char_traits<char>::length(kMark) - kUniqueChars;
    if (name.size() > room) name.resize(room);
    return name + kMark;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file at path is the one open as fd.
bool PathIsDescriptor(const std::string& path, int fd) {
    struct stat byPath {};
    struct stat byDescriptor {};
    return lstat(path.c_str(), &byPath) == 0 && fstat(fd, &byDescriptor) == 0 && SameFile(byPath, byDescriptor);
}

}  // namespace

std::string PartialRestorePrefix(const std::string& restorePath) {
    const SplitPath parts = Split(restorePath);
    return parts.folder + PrefixName(parts.name);
}

PartialRestore::~PartialRestore() {
    if (!path_.empty() && !placed_ && lock_ && PathIsDescriptor(path_, lock_.Get())) unlink(path_.c_str());
}

bool PartialRestore::Create() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    // A run that removes leftovers may take a new file's lock in the moment before its maker does,
    // and remove it; the maker then finds its name gone and makes another.
    for (;;) {
        std::string path = PartialRestorePrefix(restorePath_);
        for (size_t i = 0; i < kUniqueChars; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
        // O_EXCL: a name another run holds is never opened; the mode is the restore file's own.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        data_.Reset(fd);
        lock_.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!lock_ || flock(lock_.Get(), LOCK_EX) != 0) {
            const int error = errno;
            unlink(path.c_str());
            errno = error;
            return false;
        }
        if (PathIsDescriptor(path, lock_.Get())) {
            path_ = path;
            return true;
        }
    }
}

bool PartialRestore::StillOurs() const {
    return lock_ && PathIsDescriptor(path_, lock_.Get());
}

bool PartialRestore::Place(bool replace) {
    if (!StillOurs()) {
        errno = ENOENT;
        return false;
    }
    if (!replace) {
        // A link fails when the name is taken, so two runs cannot both find it free.
        if (link(path_.c_str(), restorePath_.c_str()) == 0) {
            placed_ = true;
            unlink(path_.c_str());
            return true;
        }
        if (errno == EEXIST) return false;
        // A file system without hard links (FAT): look, then rename.
        struct stat existing {};
        if (lstat(restorePath_.c_str(), &existing) == 0) {
            errno = EEXIST;
            return false;
        }
    }
    if (rename(path_.c_str(), restorePath_.c_str()) != 0) return false;
    placed_ = true;
    return true;
}

int RemoveLeftoverRestores(const std::string& restorePath) {
    const SplitPath parts = Split(restorePath);
    const std::string prefix = PrefixName(parts.name);
    DIR* dir = opendir(parts.folder.empty() ? "." : parts.folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kUniqueChars || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = parts.folder + name;
        const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat status {};
        if (!fd || fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        // Held: a run is still joining into it.
        if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (PathIsDescriptor(path, fd.Get()) && unlink(path.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

}  // namespace quendra::posix

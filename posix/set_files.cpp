/*
 * Turns a path given by the user into a folder and a set name, then scans that folder for the
 * files that belong to the set. Names are decoded before they are compared, while the paths handed
 * back keep the bytes found on disk so that they can be opened. The location from LocateSet is the
 * input of both scans, and each scan reads the folder afresh.
 */
#include "posix/set_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "posix/file_descriptor.h"
#include "posix/text_codes.h"
#include "shared/split_set.h"

namespace quendra::posix {

namespace {

// An empty text is refused, so a name that ends in a point keeps that point.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for a negative char, which bytes above 127
               // can be.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

// Windows compares the names of a set without regard to case; a set copied here keeps the case the
// runner gave each file, so letters are folded the same way for ASCII.
bool SameNameFolded(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; };
               return fold(x) == fold(y);
           });
}

// Example: "/media/SET.001" gives the folder "/media/" and the name "SET", and a bare "SET.tcm"
// gives "./" and "SET". Only one known ending is taken off, so "SET.001.002" becomes "SET.001",
// and "photo.jpg" stays whole. The files themselves are not looked at.
std::optional<SetLocation> LocateSet(const std::string& argument) {
    SetLocation set;
    const size_t slash = argument.rfind('/');
    set.folder = slash == std::string::npos ? "./" : argument.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? argument : argument.substr(slash + 1);
    const size_t point = name.rfind('.');
    // A point in first place starts a hidden name and not an ending, so ".001" is kept as it is.
    if (point != std::string::npos && point > 0) {
        const std::string_view extension = std::string_view(name).substr(point + 1);
        if (AllDigits(extension) || SameIgnoringAsciiCase(extension, "tcm") ||
            SameIgnoringAsciiCase(extension, "pwd") || SameIgnoringAsciiCase(extension, "exe") ||
            SameIgnoringAsciiCase(extension, "sha256")) {
            name.resize(point);
        }
    }
    // An argument that ends in "/" leaves no name and so names no set.
    if (name.empty()) return std::nullopt;
    const std::optional<std::wstring> decoded = DecodeFileName(name);
    if (!decoded) return std::nullopt;
    set.nameBytes = name;
    set.setName = *decoded;
    return set;
}

bool IsRecoveryFile(const std::string& fileName, const SetLocation& set) {
    const std::optional<std::wstring> decoded = DecodeFileName(fileName);
    return decoded && IsRecoveryFileName(*decoded, set.setName, SameNameFolded);
}

std::vector<std::string> FindRecoveryFiles(const SetLocation& set) {
    std::vector<std::string> paths;
    std::unique_ptr<DIR, DirCloser> dir(opendir(set.folder.c_str()));
    if (!dir) return paths;
    while (const dirent* entry = readdir(dir.get())) {
        if (!IsRecoveryFile(entry->d_name, set)) continue;
        struct stat status {};
        const std::string path = set.folder + entry->d_name;
        // stat follows links, so a link to a regular file counts and a link whose target has gone
        // does not.
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<PieceFile> FindSetPieces(const SetLocation& set) {
    std::vector<PieceFile> found;
    std::unique_ptr<DIR, DirCloser> dir(opendir(set.folder.c_str()));
    if (!dir) return found;
    std::vector<NumberedPiece> numbered;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string fileName = entry->d_name;
        // This also drops the "." and ".." entries.
        if (fileName.empty() || fileName[0] == '.') continue;
        const std::optional<std::wstring> decoded = DecodeFileName(fileName);
        if (!decoded) continue;
        const int64_t number = PieceNumber(*decoded, set.setName, SameNameFolded);
        if (number <= 0) continue;
        PieceFile piece;
        piece.number = number;
        piece.path = set.folder + fileName;
        struct stat status {};
        // A folder or a vanished file with a fitting name is skipped without a message; later it
        // shows only as a missing number.
        if (stat(piece.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        piece.size = status.st_size;
#ifdef __APPLE__
        piece.accessed = status.st_atimespec;
        piece.modified = status.st_mtimespec;
#else
        piece.accessed = status.st_atim;
        piece.modified = status.st_mtim;
#endif
        // The tag is the index the piece is about to get in found, so it must be taken before the
        // push_back below. If SET.002 is read before SET.001, the sorted tags are 1, 0.
        numbered.push_back({number, *decoded, found.size()});
        found.push_back(std::move(piece));
    }
    OrderPieces(numbered);
    std::vector<PieceFile> ordered;
    ordered.reserve(found.size());
    for (const NumberedPiece& piece : numbered) ordered.push_back(std::move(found[piece.tag]));
    return ordered;
}

// A file longer than maxBytes is cut there and returned without any sign of it. An empty file
// gives an empty string, which differs from nullopt.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes) {
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string bytes;
    char chunk[64 * 1024];
    bool failed = false;
    while (bytes.size() < maxBytes) {
        // The request shrinks near the limit: with maxBytes 100000 the first read asks for 65536
        // bytes and, if that is filled, the second for 34464.
        const ssize_t got = read(fd.Get(), chunk, std::min(sizeof chunk, maxBytes - bytes.size()));
        if (got < 0) {
            // A signal that arrives before any data is no read error, so the same read is tried
            // again.
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    if (failed) return std::nullopt;
    return bytes;
}

bool PathExists(const std::string& path) {
    struct stat status {};
    // lstat looks at the link itself, so a link with a missing target still counts as an existing
    // path.
    return lstat(path.c_str(), &status) == 0;
}

}  // namespace quendra::posix

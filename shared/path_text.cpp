/*
 * Takes Windows paths apart and converts them between the ordinary and the long-path form, purely
 * as text: the disk is never asked and a path need not exist. The functions look for backslashes,
 * not forward slashes, and compare prefixes exactly, case included.
 */
#include "shared/path_text.h"

namespace quendra {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// substr stops at the end of a shorter text, which then simply compares unequal.
bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
    return std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

// C:\ and C: have neither a parent nor a last component of their own.
bool IsDriveRoot(const std::wstring& path) {
    return (path.size() == 2 && path[1] == L':') || (path.size() == 3 && path[1] == L':' && path[2] == L'\\');
}

// Takes off one backslash at most, even from a root.
std::wstring WithoutFinalBackslash(const std::wstring& path) {
    if (!path.empty() && path.back() == L'\\') return path.substr(0, path.size() - 1);
    return path;
}

}  // namespace

int LongPathPrefixLength(const std::wstring& path) {
    // Tested first, because the UNC prefix itself begins with the plain long prefix.
    if (StartsWith(path, kLongUncPrefix)) return static_cast<int>(kLongUncPrefix.size());
    if (StartsWith(path, kLongPrefix)) return static_cast<int>(kLongPrefix.size());
    return 0;
}

std::wstring OrdinaryPath(const std::wstring& path) {
    const int prefix = LongPathPrefixLength(path);
    // \\?\UNC\server\share becomes \\server\share: the prefix has swallowed the two leading
    // backslashes, so they are put back.
    if (prefix == static_cast<int>(kLongUncPrefix.size())) return L"\\\\" + path.substr(prefix);
    return path.substr(prefix);
}

bool IsUncPathText(const std::wstring& path) {
    if (StartsWith(path, kLongUncPrefix)) return true;
    // Both prefixes also begin with two backslashes and would pass the test below.
    if (StartsWith(path, kLongPrefix) || StartsWith(path, kDevicePrefix)) return false;
    return StartsWith(path, L"\\\\");
}

std::wstring ToLongPath(const std::wstring& path) {
    if (StartsWith(path, kLongPrefix) || StartsWith(path, kDevicePrefix)) return path;
    // Drops the two leading backslashes, as the prefix ends in one of its own.
    if (IsUncPathText(path)) return std::wstring(kLongUncPrefix) + path.substr(2);
    // Windows does not normalise a path behind this prefix, so a relative one must be made full
    // beforehand.
    return std::wstring(kLongPrefix) + path;
}

std::wstring AddTrailingBackslash(const std::wstring& path) {
    if (path.empty() || path.back() == L'\\') return path;
    return path + L'\\';
}

std::wstring RemoveTrailingBackslash(const std::wstring& path) {
    if (path.empty() || path.back() != L'\\') return path;
    if (path.size() >= 3 && path[path.size() - 2] == L':') return path;
    return path.substr(0, path.size() - 1);
}

std::wstring ParentFolder(const std::wstring& path) {
    if (IsDriveRoot(path) || path.find(L'\\') == std::wstring::npos) return path;
    const std::wstring trimmed = WithoutFinalBackslash(path);
    const std::size_t last = trimmed.rfind(L'\\');
    if (last == std::wstring::npos) return trimmed;
    return trimmed.substr(0, last + 1);
}

std::wstring LastComponent(const std::wstring& path) {
    if (IsDriveRoot(path) || path.find(L'\\') == std::wstring::npos) return path;
    const std::wstring trimmed = WithoutFinalBackslash(path);
    const std::size_t last = trimmed.rfind(L'\\');
    if (last == std::wstring::npos) return trimmed;
    return trimmed.substr(last + 1);
}

// A path with a long prefix gives an empty text, as its second character is a backslash.
std::wstring DrivePart(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
    return {};
}

std::wstring FindExtension(const std::wstring& path) {
    // The shell lets a backslash or a space end an extension candidate.
    std::size_t point = std::wstring::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == L'\\' || path[i] == L' ')
            point = std::wstring::npos;
        else if (path[i] == L'.')
            point = i;
    }
    // The point is included: a.tar.gz gives .gz, while C:\a.b\file gives nothing because the later
    // backslash cancels the point.
    return point == std::wstring::npos ? std::wstring() : path.substr(point);
}

std::wstring RemoveExtension(const std::wstring& path) {
    // Cutting by length works because the extension found is always the end of the path.
    return path.substr(0, path.size() - FindExtension(path).size());
}

}  // namespace quendra

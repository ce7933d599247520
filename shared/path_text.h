// Path text surgery: long-path forms, trailing backslashes, parents, last components, extensions.
// No file-system access; everything works on the text alone and returns a new value.
#pragma once

#include <string>

namespace quendra {

// 4 for "\\?\" (but not "\\?\UNC\"), 8 for "\\?\UNC\", 0 otherwise.
int LongPathPrefixLength(const std::wstring& path);
// A long-path form without its prefix ("\\?\UNC\" becomes "\\"); other paths unchanged.
std::wstring OrdinaryPath(const std::wstring& path);
// The shell's UNC test on the text: \\server, \\server\share..., \\?\UNC\... (not \\?\C:\ nor \\.\).
bool IsUncPathText(const std::wstring& path);
// "\\?\" + path, or "\\?\UNC\" + server\share... for UNC paths; "\\?\" and "\\.\" paths unchanged.
std::wstring ToLongPath(const std::wstring& path);

// Appends "\" unless the path is empty or ends with one.
std::wstring AddTrailingBackslash(const std::wstring& path);
// Removes a final "\" except after a drive colon (C:\ stays); "\" alone becomes empty.
std::wstring RemoveTrailingBackslash(const std::wstring& path);
// The folder of a path with its trailing backslash: a\b\c.txt gives a\b\, a\b\ gives a\.
// Roots (C:\, C:) and paths without a backslash are returned unchanged.
std::wstring ParentFolder(const std::wstring& path);
// The last component: a\b\c.txt gives c.txt, a\b\ gives b. Roots and plain names unchanged.
std::wstring LastComponent(const std::wstring& path);
// The drive component as the runtime's path splitter yields it ("C:"); empty for UNC and relative paths.
std::wstring DrivePart(const std::wstring& path);

// The extension of the last component with its point (".exe"), as the shell finds it: the last point
// after the last backslash and the last space; empty when there is none.
std::wstring FindExtension(const std::wstring& path);
// The path without the extension that FindExtension finds (movie.avi.exe gives movie.avi).
std::wstring RemoveExtension(const std::wstring& path);

}  // namespace quendra

// The string table of a program's own resources.
#pragma once

#include <windows.h>

#include <string>

namespace quendra {

// The string as the resource holds it, of any length; empty when the program has none of that id.
std::wstring ResourceText(HINSTANCE instance, UINT id);

}  // namespace quendra

// The text of a failure that no module expected (memory running out, a fault), for the row, log
// record or message of the work it ended. Portable.
#pragma once

#include <string>

namespace quendra {

// Inside a catch block: the text for the exception being handled.
std::wstring CurrentFailureText();

}  // namespace quendra

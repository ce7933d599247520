// The run log of one source file: its rows as "item","content" lines in the ANSI code page.
#pragma once

#include <span>
#include <string>

#include "runner/progress_row.h"

namespace quendra::runner {

// The log text of the rows: one "\"%s\",\"%s\"" line each, CR LF at every line end (also at the
// line breaks inside a text), quotes left as they are.
std::string LogText(std::span<const ProgressRow> rows);

// Replaces the file at path with the log text; false when it cannot be created or written.
bool WriteLogFile(const std::wstring& path, std::span<const ProgressRow> rows);

}  // namespace quendra::runner

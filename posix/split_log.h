// The rows of a split as the runner keeps them (item, content), and NAME.log written from them as
// the runner writes it: "\"%s\",\"%s\"" lines in code page 932 with CR LF.
#pragma once

#include <string>
#include <vector>

namespace quendra::posix {

struct SplitRow {
    std::wstring item;
    std::wstring content;
};

// The lines of the log for the rows.
std::string SplitLogText(const std::vector<SplitRow>& rows);

// "%04d/%02d/%02d %02d:%02d:%02d" of the local time now.
std::wstring LocalTimeStampNow();

// "%s (%s Byte)": the size with its unit and its grouped byte count.
std::wstring SizeWithBytes(int64_t size);

}  // namespace quendra::posix

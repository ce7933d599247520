// One row of the runner's progress list and log: what was checked or done, and its value.
#pragma once

#include <string>

namespace quendra::runner {

struct ProgressRow {
    std::wstring item;
    std::wstring content;
};

}  // namespace quendra::runner

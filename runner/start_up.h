// Start-up services of the runner: its own folder, the run priority and the automatic buffer size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quendra::runner {

// The folder of the runner's own program file with a trailing backslash; nullopt (the system error
// shown) when the path cannot be read.
std::optional<std::wstring> RunnerFolder();

// Sets the process priority class for the -p index; a failure is shown only with showMessages.
void ApplyRunPriority(int index, bool showMessages);

// The buffer size in MB chosen from the available physical memory.
std::int32_t AutomaticBufferSize();

}  // namespace quendra::runner

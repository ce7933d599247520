// A read-out of the job list for tests that drive the real program: with the environment variable
// QUENDRA_TEST_WATCH_READOUT naming a file, the rows and the message line are written there after every
// change, and the dispatcher's and runner threads' events are appended to the file + ".log" (both
// UTF-16LE lines ended by CR LF). Without the variable nothing is written.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace quendra::watch {

class WatchReadout {
public:
    WatchReadout();
    bool Enabled() const { return !path_.empty(); }
    void WriteRows(const std::vector<std::array<std::wstring, 5>>& rows, const std::wstring& message, int kind);
    void Append(const std::wstring& line);

private:
    std::wstring path_;
    std::mutex lock_;
};

}  // namespace quendra::watch

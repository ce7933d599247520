// What quendra-restore shows on a terminal: the progress bar, and the password prompt without echo.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendra::posix {

// One line on standard error, redrawn at most a few times a second: bar, bytes, rate, time left.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    void Start(const std::string& label, int64_t total);
    void Update(int64_t done);
    void Finish();  // clears the line

private:
    void Draw(int64_t done, bool force);

    bool enabled_;
    bool shown_ = false;
    std::string label_;
    int64_t total_ = 0;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point drawn_{};
};

// "12.3 MiB", "1.50 GiB".
std::string ByteText(double bytes);
// The line without its bar: "45% 1.20 GiB / 2.60 GiB 350.0 MiB/s 残り 0:04" (the time left in the
// user's language).
std::string ProgressText(int64_t done, int64_t total, double seconds);

// A text as it may go to a terminal: control characters (C0, DEL, C1) and bytes that are no UTF-8
// shown as \xNN, so that a name from a set cannot send escape sequences.
std::string Escaped(std::string_view text);

// Columns a text takes on a terminal: ASCII one, any other character (these texts are Japanese) two.
size_t TerminalColumns(std::string_view text);
// The progress line that fits in the terminal's columns: the bar goes first, then the rate and the
// time left, then the sizes.
std::string FittedProgressLine(const std::string& label, int64_t done, int64_t total, double seconds, size_t columns);

// Asks on the controlling terminal with echo off; nullopt when there is no terminal.
std::optional<std::string> PromptPassword(const std::string& prompt);

// The first line of a file ("-": standard input), without its line end.
std::optional<std::string> ReadPasswordFile(const std::string& path);

}  // namespace quendra::posix

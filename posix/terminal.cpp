/*
 * Draws a one-line progress display on standard error, turns text into a printable form, and reads
 * a password from the terminal, a file or standard input. Start, Update and Finish share the bar's
 * state: Start stores the label, total and start time that Draw later reads, and Finish erases
 * only a line that Draw has shown. Draw asks FittedProgressLine for the longest form that fits,
 * and that function builds its choices from ProgressText and ByteText.
 */
#include "posix/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "posix/file_descriptor.h"
#include "posix/messages.h"
#include "posix/set_files.h"
#include "posix/text_codes.h"

namespace quendra::posix {

namespace {

// Update may be called after every small block: an unforced draw that comes sooner than this after
// the last one is dropped.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr int kBarWidth = 24;
// Reading standard input stops at a newline or once this many bytes are held; the last chunk may
// go a little past it.
constexpr size_t kPasswordFileBytes = 4096;

// Cuts at the first CR or LF, so a file with CRLF line ends leaves no CR in the password. Text
// without a line end comes back whole.
std::string FirstLine(std::string text) {
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace

std::string ByteText(double bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    // 1536 becomes 1.5 after one division and prints as "1.50 KiB". The unit stops at TiB, so 2048
    // TiB prints as "2048.00 TiB".
    int unit = 0;
    while (bytes >= 1024 && unit < 4) bytes /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.2f %s", bytes, kUnits[unit]);
    return text;
}

std::string ProgressText(int64_t done, int64_t total, double seconds) {
    // An empty file counts as complete, which also avoids a division by zero.
    const double fraction = total > 0 ? std::min(1.0, double(done) / double(total)) : 1.0;
    std::string text =
        std::to_string(int(fraction * 100)) + "% " + ByteText(double(done)) + " / " + ByteText(double(total));
    // The first 50 ms give no usable rate, and done > 0 keeps the rate from being zero as a
    // divisor below. FittedProgressLine passes 0 seconds to get the sizes alone.
    if (seconds > 0.05 && done > 0) {
        const double rate = double(done) / seconds;
        // Appended piece by piece: GCC 12 takes " " + a temporary for an overlapping copy.
        text += ' ';
        text += ByteText(rate);
        text += "/s";
        // 100 MiB of 300 MiB in 10 s is 10 MiB/s, leaving 20 s: "0:20". Minutes are not carried
        // into hours: 3700 s shows as "61:40".
        const long left = std::lround(double(total - done) / rate);
        char clock[32];
        std::snprintf(clock, sizeof clock, "%ld:%02ld", left / 60, left % 60);
        text += ' ';
        text += Text<Msg::TimeLeft>(clock);
    }
    return text;
}

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](std::string_view bytes) {
        for (const char byte : bytes) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(byte));
            out += code;
        }
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                escape(text.substr(i, 1));
            else
                out += text[i];
            ++i;
            continue;
        }
        // The lead byte gives the length. A stray continuation byte (0x80 to 0xbf) gets 1 and is
        // left to the decoder to reject; after a rejection the scan moves on by one byte, so the
        // next valid character is still found.
        const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        const std::string_view sequence = text.substr(i, length);
        const std::optional<std::wstring> decoded = WideFromUtf8(sequence);
        if (!decoded || decoded->size() != 1) {
            escape(text.substr(i, 1));  // no UTF-8: the stray byte alone
            ++i;
            continue;
        }
        // U+009B, the one-character form of ESC [, arrives as c2 9b and is shown as \xc2\x9b.
        if (decoded->front() < 0xa0)
            escape(sequence);  // a C1 control
        else
            out += sequence;
        i += length;
    }
    return out;
}

void ProgressBar::Start(const std::string& label, int64_t total) {
    label_ = label;
    total_ = total;
    started_ = std::chrono::steady_clock::now();
    drawn_ = {};
    // Forced, so the bar appears at once; label, total and start time must be set before this.
    Draw(0, true);
}

void ProgressBar::Update(int64_t done) {
    Draw(done, false);
}

void ProgressBar::Finish() {
    // A second call, or one with no line drawn, writes nothing.
    if (!enabled_ || !shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

size_t TerminalColumns(std::string_view text) {
    size_t columns = 0;
    for (const char c : text) {
        // Continuation bytes add nothing, as their lead byte has already counted two: "残り 0:04"
        // takes 2 + 2 + 5 = 9 columns.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            ++columns;
        else if (byte >= 0xc0)
            columns += 2;
    }
    return columns;
}

std::string FittedProgressLine(const std::string& label, int64_t done, int64_t total, double seconds,
                               size_t columns) {
    // A third done fills 24 / 3 = 8 cells. The cap keeps the count of dots from going negative
    // when done exceeds total.
    const int filled = total > 0 ? int(std::min<int64_t>(kBarWidth, done * kBarWidth / total)) : kBarWidth;
    const std::string bar = std::string(size_t(filled), '#') + std::string(size_t(kBarWidth - filled), '.');
    const std::string full = ProgressText(done, total, seconds);
    const std::string sizes = ProgressText(done, total, 0);
    const std::string percent = sizes.substr(0, sizes.find(' '));
    // One column stays free: a line that fills the width wraps on some terminals.
    for (const std::string& line :
         {label + " [" + bar + "] " + full, label + " " + full, label + " " + sizes, label + " " + percent})
        if (TerminalColumns(line) < columns) return line;
    // Not even label and percentage fit: the percentage alone is cut to leave one column free, and
    // is empty for a width of 0 or 1.
    return percent.substr(0, columns > 1 ? columns - 1 : 0);
}

void ProgressBar::Draw(int64_t done, bool force) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - drawn_ < kRedrawInterval) return;
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    winsize size{};
    // Asked at each draw, so a resized window is followed. 80 stands in when standard error is no
    // terminal or reports no width.
    const size_t columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    // The old line is cleared first, because the new one may be shorter.
    std::fprintf(stderr, "\r\033[K%s", FittedProgressLine(label_, done, total_, seconds, columns).c_str());
    std::fflush(stderr);
    shown_ = true;
}

std::optional<std::string> PromptPassword(const std::string& prompt) {
    // Opened by name, so the prompt works even when standard input is redirected.
    const FileDescriptor terminal(open("/dev/tty", O_RDWR | O_CLOEXEC));
    if (!terminal) return std::nullopt;
    const int tty = terminal.Get();
    termios saved{};
    const bool isTerminal = tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Line mode leaves backspace to the terminal driver; TCSAFLUSH drops whatever was typed
        // before the prompt.
        quiet.c_lflag |= ICANON;
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    (void)!write(tty, prompt.data(), prompt.size());
    std::string line;
    char c = 0;
    bool interrupted = false;
    for (;;) {
        const ssize_t n = read(tty, &c, 1);
        // A signal (Ctrl+C) ends the prompt; the echo comes back either way.
        if (n < 0) interrupted = true;
        if (n <= 0 || c == '\n' || c == '\r') break;
        line += c;
    }
    // Restored on every way out of the loop. The newline after it replaces the Enter that was not
    // echoed.
    if (isTerminal) tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!write(tty, "\n", 1);
    if (interrupted) return std::nullopt;
    return line;
}

std::optional<std::string> ReadPasswordFile(const std::string& path) {
    if (path == "-") {
        std::string text;
        char chunk[512];
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(chunk, size_t(n));
            // Stopping at the newline means a pipe or terminal that stays open does not hold up
            // the caller.
            if (text.find('\n') != std::string::npos || text.size() >= kPasswordFileBytes) break;
        }
        return FirstLine(text);
    }
    std::optional<std::string> text = ReadSmallFile(path, kPasswordFileBytes);
    if (!text) return std::nullopt;
    return FirstLine(*text);
}

}  // namespace quendra::posix

/*
 * Prints errors and notes after finishing the progress bar, and sets up signal handling. Quiet
 * mode silences notes but not errors.
 */
#include "posix/console.h"

#include <signal.h>

#include <cstdio>

namespace quendra::posix {

void ConsoleReport::Error(const std::string& file, const std::string& text) {
    bar_.Finish();
    std::fprintf(stderr, "%s: %s: %s\n", program_, Escaped(file).c_str(), Escaped(text).c_str());
}

void ConsoleReport::Note(const std::string& text) {
    if (quiet_) return;
    bar_.Finish();
    std::fprintf(notes_, "%s\n", Escaped(text).c_str());
}

void CatchSignals(void (*onSignal)(int)) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART is set, so a blocking call may return EINTR.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Writing to a closed pipe then fails with EPIPE instead of ending the process.
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace quendra::posix

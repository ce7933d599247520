// The terminal side of a native tool's run: errors on standard error, results on standard output,
// the progress bar only on a terminal, every printed text escaped; and the signals that end a run.
#pragma once

#include <cstdio>
#include <string>

#include "posix/run_report.h"
#include "posix/terminal.h"

namespace quendra::posix {

class ConsoleReport : public RunReport {
public:
    // notesToErrors: standard output carries data, so results go to standard error.
    ConsoleReport(const char* program, bool quiet, bool progress, bool notesToErrors = false)
        : program_(program), quiet_(quiet), notes_(notesToErrors ? stderr : stdout), bar_(progress) {}
    void Error(const std::string& file, const std::string& text) override;
    void Note(const std::string& text) override;
    void StartPass(const std::string& label, int64_t totalBytes) override { bar_.Start(label, totalBytes); }
    void Advance(int64_t doneBytes) override { bar_.Update(doneBytes); }
    void EndPass() override { bar_.Finish(); }

private:
    const char* program_;
    bool quiet_;
    std::FILE* notes_;
    ProgressBar bar_;
};

// SIGINT, SIGTERM and SIGHUP call onSignal, without SA_RESTART: a blocked read returns, so the run
// stops promptly and removes what it left unfinished. SIGPIPE is ignored.
void CatchSignals(void (*onSignal)(int));

}  // namespace quendra::posix

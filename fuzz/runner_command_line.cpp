// The split runner's command line, as the main program or a script gives it.
#include "fuzz/fuzz_input.h"
#include "runner/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendra::runner;
    const std::vector<std::wstring> tokens = RunnerTokens(quendra::fuzz::WideUnits(data, size));
    SplitJob job;
    const int priority = ParseRunnerCommandLine(tokens, job);
    PriorityForIndex(priority);
    BufferSizeForMemory(static_cast<std::int64_t>(size) * 1000 - 1);
    return 0;
}

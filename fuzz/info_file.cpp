// The restore information file NAME.tcm as a restore reads it, and its match against the pieces.
#include "fuzz/fuzz_input.h"
#include "shared/set_rules.h"
#include "shared/split_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quendra::InfoFileContent content = quendra::ParseInfoFile(quendra::fuzz::Bytes(data, size));
    if (!content.valid) return 0;
    std::vector<int64_t> numbers;
    for (size_t i = 0; i < content.entries.size() && i < 4096; ++i) numbers.push_back(static_cast<int64_t>(i) + 1);
    quendra::MatchInfoToPieces(content.entries, numbers);
    if (!numbers.empty()) numbers.pop_back();
    quendra::MatchInfoToPieces(content.entries, numbers);
    return 0;
}

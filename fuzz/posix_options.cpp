// quendra-restore's arguments (cut at zero bytes) and the set names it derives from them.
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "posix/options.h"
#include "posix/set_files.h"
#include "posix/text_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendra::posix;
    std::vector<std::string> arguments;
    std::string current;
    for (const char c : quendra::fuzz::Bytes(data, size)) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last argument has no zero byte after it, so it is added here; empty input thus gives one
    // empty argument.
    arguments.push_back(current);
    const ParsedOptions parsed = ParseOptions(arguments);
    if (parsed.error.empty() && !parsed.options.set.empty()) {
        if (const auto set = LocateSet(parsed.options.set)) EncodeCodePage(set->setName, "CP932");
    }
    // current still holds the last argument. Where its bytes are valid UTF-8, the decoded name
    // must encode back to the same bytes; other bytes may come back different.
    if (const auto name = DecodeFileName(current)) {
        if (Utf8FromWide(*name) != current && WideFromUtf8(current)) __builtin_trap();
    }
    return 0;
}

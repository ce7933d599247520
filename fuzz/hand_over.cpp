// The password hand-over file's older protected form (Camellia under the computer name), which the
// runner still opens: the key text before the marker byte, the file's line after it.
#include "fuzz/fuzz_input.h"
#include "shared/split_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto cut = quendra::fuzz::CutAtMarker(data, size);
    const std::string_view key = cut.first;
    const std::string_view line = cut.second;
    std::wstring text;
    for (const char c : line) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    const std::wstring password = quendra::UnprotectPassword(text, std::string(key));
    // What opens must be what protecting it gives back.
    if (!password.empty() && quendra::UnprotectPassword(quendra::ProtectPassword(password, std::string(key)),
                                                        std::string(key)) != password) {
        __builtin_trap();
    }
    return 0;
}

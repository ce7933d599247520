// The password hand-over file as the runner opens it, up to the system's data protection: the text
// trimmed, its hexadecimal form decoded (the per-user form's first step), and the older Camellia
// form under a computer name. The key text stands before the marker byte, the file after it.
#include "fuzz/fuzz_input.h"
#include "shared/cipher.h"
#include "shared/format.h"
#include "shared/split_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto cut = quendra::fuzz::CutAtMarker(data, size);
    const std::string key(cut.first);
    std::wstring text;
    for (const char c : cut.second) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    const std::wstring trimmed = quendra::TrimmedText(text);
    quendra::HexDecode(trimmed);
    const std::wstring password = quendra::UnprotectPassword(trimmed, key);
    // What opens must be what protecting it gives back.
    if (!password.empty() && quendra::UnprotectPassword(quendra::ProtectPassword(password, key), key) != password)
        __builtin_trap();
    return 0;
}

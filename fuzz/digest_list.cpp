// NAME.sha256 as a restore reads it, and its match against the split files present.
#include "fuzz/fuzz_input.h"
#include "shared/digest_list.h"

namespace {

// Latin-1 one to one: every byte string decodes, so that the match itself is what runs.
std::optional<std::wstring> Latin1(std::string_view bytes) {
    if (bytes.size() > 4096) return std::nullopt;
    return std::wstring(bytes.begin(), bytes.end());
}

bool Same(const std::wstring& a, const std::wstring& b) {
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quendra::DigestListContent content = quendra::ParseDigestList(quendra::fuzz::Bytes(data, size));
    for (const auto& entry : content.entries) quendra::DigestListLine(entry.digest, entry.name);
    const std::vector<std::wstring> pieces = {L"s.bin.001", L"s.bin.002", L"s.bin.003"};
    quendra::MatchDigestList(content, L"s.bin", pieces, Latin1, Same);
    quendra::MatchDigestList(content, L"s.bin", {}, Latin1, Same);
    return 0;
}

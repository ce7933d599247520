/*
 * Converts between wide text, UTF-8 and the two code pages it has tables for. Decoding and exact
 * encoding are all or nothing: the first bad sequence or character gives nullopt and drops the
 * text built so far. Utf8FromWide and EncodeCodePage put in a substitute instead and go on. File
 * names try strict UTF-8 before CP932, and both code page encoders share one table lookup.
 */
#include "posix/text_codes.h"

#include <algorithm>
#include <cstdint>

#include "posix/code_page_tables.h"

namespace quendra::posix {

namespace {

// A text's characters in the code page, or nullopt at the first that has no place there.
std::optional<std::string> Encode(std::wstring_view text, const char* codePage) {
    // Any name but exactly "CP932" selects the CP1252 table, so another page needs its own case
    // here.
    const bool japanese = std::string_view(codePage) == "CP932";
    const CodePair* table = japanese ? kCp932Encode : kCp1252Encode;
    const size_t size = japanese ? kCp932EncodeSize : kCp1252EncodeSize;
    std::string out;
    for (const wchar_t c : text) {
        if (static_cast<uint32_t>(c) < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // The tables hold 16-bit keys. Without this check the cast below would cut U+13042 to
        // 0x3042 and find a different character.
        if (static_cast<uint32_t>(c) > 0xFFFF) return std::nullopt;
        const CodePair* end = table + size;
        // The search needs the table sorted by unicode in ascending order. It gives the first
        // entry not below c, hence the test for equality afterwards.
        const CodePair* found =
            std::lower_bound(table, end, static_cast<uint16_t>(c),
                             [](const CodePair& pair, uint16_t code) { return pair.unicode < code; });
        if (found == end || found->unicode != static_cast<uint16_t>(c)) return std::nullopt;
        // A code from 0x100 up is two bytes, lead first: 0x82A0 becomes 0x82, 0xA0.
        if (found->code >= 0x100) out += static_cast<char>(found->code >> 8);
        out += static_cast<char>(found->code & 0xFF);
    }
    return out;
}

std::optional<std::wstring> DecodeCp932(std::string_view bytes) {
    std::wstring text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        // The bytes 0xA0 to 0xDF between the two ranges stand alone; half-width katakana lie
        // there.
        const bool double_ = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        uint16_t code = kCp932Single[lead];
        if (double_) {
            if (i + 1 >= bytes.size()) return std::nullopt;
            const auto trail = static_cast<uint8_t>(bytes[++i]);
            if (trail < 0x40 || trail > 0xFC) return std::nullopt;
            // The two lead ranges close up into rows 0 to 30 and 31 to 59, each with 189 cells for
            // the trails 0x40 to 0xFC. The bytes 0x82 0xA0 give row 1 and cell 96, so index 285.
            const size_t leadIndex = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
            code = kCp932Double[leadIndex * 189 + trail - 0x40];
        }
        if (code == kUnmapped) return std::nullopt;
        text += static_cast<wchar_t>(code);
    }
    return text;
}

// Does not check its input: the caller must have replaced surrogates and codes above 0x10FFFF.
// U+3042 becomes 0xE3 0x81 0x82.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::optional<std::wstring> WideFromUtf8(std::string_view bytes) {
    std::wstring text;
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = static_cast<uint8_t>(bytes[i]);
        size_t length = 0;
        uint32_t code = 0;
        // The smallest code that needs this length. The bytes 0xC1 0x81 yield 0x41, below 0x80,
        // and are refused as overlong.
        uint32_t minimum = 0;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // Must come before the loop, which reads length - 1 bytes past the lead without a check of
        // its own.
        if (i + length > bytes.size()) return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = static_cast<uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = code << 6 | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return std::nullopt;
        // A 16-bit wchar_t needs a surrogate pair here: U+1F600 becomes 0xD83D 0xDE00.
        if constexpr (sizeof(wchar_t) == 2) {
            if (code >= 0x10000) {
                text += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
                text += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
                i += length;
                continue;
            }
        }
        text += static_cast<wchar_t>(code);
        i += length;
    }
    return text;
}

std::string Utf8FromWide(std::wstring_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = static_cast<uint32_t>(text[i]);
        // Pairs are joined whatever the width of wchar_t, so UTF-16 units held in 32-bit
        // characters also give one four-byte sequence.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Catches halves left without a partner, which UTF-8 cannot carry.
        if ((code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) code = 0xFFFD;
        AppendUtf8(out, code);
    }
    return out;
}

std::optional<std::wstring> DecodeFileName(std::string_view bytes) {
    // The order matters: many valid UTF-8 names would also decode as CP932, but into other
    // characters.
    if (auto text = WideFromUtf8(bytes)) return text;
    return DecodeCp932(bytes);
}

std::optional<std::string> EncodeCodePageExactly(std::wstring_view text, const char* codePage) {
    return Encode(text, codePage);
}

std::string EncodeCodePage(std::wstring_view text, const char* codePage) {
    std::string out;
    // Encoding one wchar_t at a time confines a failure to that one, where a single call would
    // lose the whole text.
    for (const wchar_t c : text) out += Encode(std::wstring_view(&c, 1), codePage).value_or("?");
    return out;
}

}  // namespace quendra::posix

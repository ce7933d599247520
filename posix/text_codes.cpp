#include "posix/text_codes.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace quendra::posix {

namespace {

// One conversion descriptor per call; iconv keeps state, and these texts are short.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nullopt at the first byte that does not convert.
    std::optional<std::string> Convert(std::string_view input) {
        std::string output(input.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char* out = output.data();
        size_t outLeft = output.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
        if (iconv(cd_, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
        output.resize(output.size() - outLeft);
        return output;
    }

private:
    iconv_t cd_;
};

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
        if (i + length > bytes.size()) return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = static_cast<uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = code << 6 | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return std::nullopt;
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
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) code = 0xFFFD;
        AppendUtf8(out, code);
    }
    return out;
}

std::optional<std::wstring> DecodeFileName(std::string_view bytes) {
    if (auto text = WideFromUtf8(bytes)) return text;
    Converter toUtf8("UTF-8", "CP932");
    if (!toUtf8.Valid()) return std::nullopt;
    const std::optional<std::string> utf8 = toUtf8.Convert(bytes);
    if (!utf8) return std::nullopt;
    return WideFromUtf8(*utf8);
}

std::optional<std::string> EncodeCodePageExactly(std::wstring_view text, const char* codePage) {
    Converter fromUtf8(codePage, "UTF-8");
    if (!fromUtf8.Valid()) return std::nullopt;
    return fromUtf8.Convert(Utf8FromWide(text));
}

std::string EncodeCodePage(std::wstring_view text, const char* codePage) {
    Converter fromUtf8(codePage, "UTF-8");
    std::string out;
    for (const wchar_t c : text) {
        std::optional<std::string> bytes;
        if (fromUtf8.Valid()) bytes = fromUtf8.Convert(Utf8FromWide(std::wstring_view(&c, 1)));
        out += bytes && !bytes->empty() ? *bytes : std::string("?");
    }
    return out;
}

}  // namespace quendra::posix

/*
 * Turns numbers, byte counts and times into display text, and reads trimmed text, fields and
 * integers out of strings. SizeText picks a unit and hands the value to DecimalText, which rounds
 * it to a scaled integer and lets GroupedDigits place the commas. Both public integer parsers run
 * through ParseLeading and differ only in the range they pass. No function keeps state between
 * calls.
 */
#include "shared/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace quendra {

namespace {

// Decimals beyond this no longer fit the 64-bit scaled value for sizes we show.
constexpr int kMaxDecimals = 9;

// A comma goes in where the number of digits still to come is a multiple of three: 1234567 has 6
// left at index 1 and 3 left at index 4. The test i > 0 keeps 123456 from starting with a comma.
std::wstring GroupedDigits(uint64_t magnitude) {
    std::wstring digits = std::to_wstring(magnitude);
    std::wstring text;
    text.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += L',';
        text += digits[i];
    }
    return text;
}

// Automatic units keep three significant digits: none from 100, one from 10, else two.
int DecimalsFor(double value) {
    if (value >= 100) return 0;
    if (value >= 10) return 1;
    return 2;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// wcstol-style reading into a magnitude limited to limit + 1 (so the negative end fits).
int64_t ParseLeading(std::wstring_view text, int64_t min, int64_t max) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) negative = text[pos++] == L'-';
    // min + 1 is negated instead of min, because -min does not fit int64_t at its lowest value.
    // For 32 bits the negative limit becomes 2147483647 + 1 = 2147483648.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    uint64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
        const unsigned digit = text[pos] - L'0';
        // Tested before multiplying, so magnitude never passes limit. With limit 2147483647 and
        // magnitude 214748364, a digit 7 is still taken, while 8 compares against 214748363 and
        // clamps.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<int64_t>(magnitude);
    // A magnitude of 2^63 is negated as -(2^63 - 1) - 1, which stays in range at each step. Zero
    // is handled apart because magnitude - 1 would wrap.
    return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
}

}  // namespace

std::wstring GroupedNumber(int64_t value) {
    // Through the unsigned magnitude so that the most negative value has one too.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return (value < 0 ? L"-" : L"") + GroupedDigits(magnitude);
}

std::wstring DecimalText(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;

    // Integer part and fraction come from one rounded value, so 1.999 gives 2.00, not 1.100.
    const bool negative = value < 0;
    const double scaled = std::floor(std::fabs(value) * static_cast<double>(scale) + 0.5);
    constexpr double kLargest = 18446744073709549568.0;  // the largest double below 2^64
    // The negated comparison also catches NaN, so NaN and infinity end at kLargest; converting
    // them directly would be undefined.
    const uint64_t rounded = !(scaled < kLargest) ? static_cast<uint64_t>(kLargest) : static_cast<uint64_t>(scaled);
    // A value that rounds to zero loses its minus: -0.001 with two decimals gives 0.00.
    std::wstring text = (negative && rounded != 0 ? L"-" : L"") + GroupedDigits(rounded / scale);
    if (decimals > 0) {
        std::wstring fraction = std::to_wstring(rounded % scale);
        text += L'.';
        // Restores the zeros that to_wstring drops: 1.05 at two decimals is 105, whose remainder 5
        // must read 05.
        text.append(decimals - fraction.size(), L'0');
        text += fraction;
    }
    return text;
}

std::wstring SizeText(int64_t size, int unit) {
    // Each unit is taken from the whole number of the one below it.
    const double kb = static_cast<double>(size) / 1024;
    const double mb = static_cast<double>(size / 1024) / 1024;
    const double gb = static_cast<double>(size / 1024 / 1024) / 1024;
    const double tb = static_cast<double>(size / 1024 / 1024 / 1024) / 1024;

    switch (unit) {
    case kSizeAuto:
        // The next unit starts at 1000, not 1024, so 1000 MB shows as 0.98 GB. A negative size
        // fails all four tests and is shown in bytes.
        if (gb >= 1000) return DecimalText(tb, DecimalsFor(tb)) + L" TB";
        if (mb >= 1000) return DecimalText(gb, DecimalsFor(gb)) + L" GB";
        if (mb >= 1) return DecimalText(mb, DecimalsFor(mb)) + L" MB";
        if (kb >= 1) return DecimalText(kb, 0) + L" KB";
        return GroupedNumber(size) + L" B";
    case kSizeBytes:
        return GroupedNumber(size) + L" B";
    case kSizeKB:
        return DecimalText(kb, 2) + L" KB";
    case kSizeMB:
        return DecimalText(mb, 2) + L" MB";
    case kSizeGB:
        return DecimalText(gb, 2) + L" GB";
    case kSizeTB:
        return DecimalText(tb, 2) + L" TB";
    default:
        return {};
    }
}

void TrimText(std::wstring& text, std::wstring_view chars) {
    const size_t last = text.find_last_not_of(chars);
    if (last == std::wstring::npos) {
        text.clear();
        return;
    }
    // The tail goes first, since erasing the front would shift the text and make last wrong. A
    // character to keep exists here, so find_first_not_of finds one.
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(chars));
}

std::wstring TrimmedText(std::wstring_view text, std::wstring_view chars) {
    std::wstring result(text);
    TrimText(result, chars);
    return result;
}

// Two separators in a row give an empty field, a trailing one adds none, and an empty line gives
// no fields.
std::vector<std::wstring> SplitFields(std::wstring_view line, wchar_t separator, wchar_t quote, size_t maxFields) {
    std::vector<std::wstring> fields;
    if (const size_t lineFeed = line.rfind(L'\n'); lineFeed != std::wstring_view::npos) {
        line = line.substr(0, lineFeed);
    }

    size_t pos = 0;
    while (fields.size() < maxFields && pos < line.size()) {
        std::wstring field;
        if (line[pos] == quote) {
            bool closed = false;
            for (++pos; pos < line.size(); ++pos) {
                const wchar_t next = pos + 1 < line.size() ? line[pos + 1] : L'\0';
                // A quote closes the field only before a separator, a line feed or the end. A
                // doubled quote yields one, and any other stays as text, so "a""b" c splits into
                // a"b and c.
                if (line[pos] != quote) {
                    field += line[pos];
                } else if (pos + 1 == line.size() || next == separator || next == L'\n') {
                    closed = true;
                    ++pos;
                    break;
                } else if (next == quote) {
                    field += quote;
                    ++pos;
                } else {
                    field += quote;
                }
            }
            if (!closed) break;
        } else {
            const size_t end = std::min(line.find(separator, pos), line.size());
            field.assign(line.substr(pos, end - pos));
            pos = end;
        }
        fields.push_back(std::move(field));
        if (pos < line.size()) ++pos;  // past the separator (or the line feed after a closing quote)
    }
    return fields;
}

int32_t ParseLeadingInt32(std::wstring_view text) {
    return static_cast<int32_t>(
        ParseLeading(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t ParseLeadingInt64(std::wstring_view text) {
    return ParseLeading(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

std::wstring RemoveLineBreaks(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return text;
}

std::wstring TimeStampText(int year, int month, int day, int hour, int minute, int second) {
    wchar_t buffer[80];  // six ints of at most 11 characters each and five separators
    // The size is counted in wide characters, not bytes. Values are zero-padded but not
    // range-checked, so month 13 prints as 13.
    std::swprintf(buffer, std::size(buffer), L"%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return buffer;
}

}  // namespace quendra

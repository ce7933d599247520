/*
 * Checks SHA-256 digests and their hexadecimal form, then follows a digest list from writing to
 * use. DigestListLine writes one line for a file, ParseDigestList reads the whole list back, and
 * MatchDigestList compares its entries with the names of the split files present. The matcher
 * receives its name decoder and name comparison as arguments, for which two small helpers stand in
 * here. A fault anywhere in a list voids all of it, so no digest of a faulty list gets through.
 */
#include "shared/digest_list.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace quendra {
namespace {

Sha256Digest DigestOf(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.Final();
}

// ASCII names one to one: enough for the rules; the real decoders are the tools' own.
std::optional<std::wstring> Ascii(std::string_view bytes) {
    std::wstring text;
    for (const char c : bytes) {
        // Without the cast, a char that is signed would be negative here and pass as ASCII. An
        // empty result marks a name that cannot be decoded, which the matcher reports as a content
        // fault.
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

TEST(Sha256, KnownDigestsAndHexRoundTrip) {
    EXPECT_EQ(DigestHex(DigestOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DigestHex(DigestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Data fed in parts give the digest of the whole.
    Sha256 parts;
    parts.Update("a", 1);
    parts.Update("bc", 2);
    EXPECT_EQ(parts.Final(), DigestOf("abc"));
    const Sha256Digest digest = DigestOf("abc");
    EXPECT_EQ(ParseDigestHex(DigestHex(digest)), digest);
    std::string upper = DigestHex(digest);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParseDigestHex(upper), digest);
    // One digit short, then one character that is not hexadecimal: both give no digest at all.
    EXPECT_FALSE(ParseDigestHex(DigestHex(digest).substr(1)));
    EXPECT_FALSE(ParseDigestHex(DigestHex(digest).replace(5, 1, "g")));
}

TEST(DigestList, LinesAreThoseOfSha256sumAndReadBack) {
    const Sha256Digest digest = DigestOf("abc");
    const std::string hex = DigestHex(digest);
    EXPECT_EQ(DigestListLine(digest, "movie.avi.001"), hex + "  movie.avi.001\n");
    // A backslash or line feed in a name is written as two characters, and a backslash in front of
    // the digest tells the reader to undo that.
    EXPECT_EQ(DigestListLine(digest, "a\\b\nc"), "\\" + hex + "  a\\\\b\\nc\n");
    // The name with a leading blank shows that exactly two separator characters are skipped, not
    // every blank.
    for (const std::string name : {"movie.avi", "日本語.txt.001", "a\\b\nc\rd", " blank at start"}) {
        const DigestListContent content = ParseDigestList(DigestListLine(digest, name));
        ASSERT_TRUE(content.valid) << name;
        ASSERT_EQ(content.entries.size(), 1u);
        EXPECT_EQ(content.entries[0].name, name);
        EXPECT_EQ(content.entries[0].digest, digest);
    }
}

TEST(DigestList, ForeignFormsAndFaults) {
    const std::string hex = DigestHex(DigestOf("abc"));
    struct Case {
        std::string bytes;
        bool valid;
        size_t entries;
    } cases[] = {
        {hex + "  a\r\n" + hex + " *b\r\n", true, 2},  // CR LF, binary mode
        {"\n" + hex + "  a\n  \n", true, 1},           // blank lines
        {hex + "  a", true, 1},                        // no line end at the end
        {"", true, 0},
        {hex + " a\n", false, 0},                      // one blank only
        {hex + "  \n", false, 0},                      // no name
        {hex.substr(2) + "  a\n", false, 0},           // short digest
        {"x" + hex.substr(1) + "  a\n", false, 0},     // not hexadecimal
        {"\\" + hex + "  a\\qb\n", false, 0},          // unknown escape
        {"\\" + hex + "  a\\\n", false, 0},            // escape at the end
        {"SHA256 (a) = " + hex + "\n", false, 0},      // the tagged form is not ours
        {hex + "  a\n" + "garbage\n", false, 0},
    };
    // In the last case the first line is good by itself, yet no entry is kept because a later line
    // is faulty.
    for (const Case& c : cases) {
        const DigestListContent content = ParseDigestList(c.bytes);
        EXPECT_EQ(content.valid, c.valid) << c.bytes;
        EXPECT_EQ(content.entries.size(), c.entries) << c.bytes;
    }
}

TEST(DigestList, MatchedAgainstTheSplitFilesPresent) {
    const Sha256Digest original = DigestOf("original");
    const Sha256Digest one = DigestOf("one");
    const Sha256Digest two = DigestOf("two");
    // Builds the content through the writer and the parser, so the matcher sees what a real list
    // would give.
    auto list = [&](std::initializer_list<std::pair<Sha256Digest, const char*>> lines) {
        std::string bytes;
        for (const auto& [digest, name] : lines) bytes += DigestListLine(digest, name);
        return ParseDigestList(bytes);
    };
    const std::vector<std::wstring> present = {L"m.bin.001", L"m.bin.002"};
    auto match = [&](const DigestListContent& content, const std::vector<std::wstring>& pieces = {L"m.bin.001",
                                                                                                   L"m.bin.002"}) {
        return MatchDigestList(content, L"M.bin", pieces, Ascii, SameIgnoringCase);
    };

    // The original is found although the case of its name differs. The names ending in ".exe" and
    // "passwd" are neither the original nor a numbered split file, so they are passed over without
    // a fault.
    const DigestMatch fits = match(list({{original, "m.bin"}, {one, "m.bin.001"}, {two, "M.BIN.002"},
                                         {one, "m.bin.exe"}, {one, "../../etc/passwd"}}));
    ASSERT_TRUE(fits.Fits());
    EXPECT_EQ(fits.original, original);
    // The digests follow the order of the split file names passed in.
    EXPECT_EQ(fits.pieces, (std::vector<Sha256Digest>{one, two}));

    // The last split file gone: caught without the restore information file.
    const DigestMatch missing = match(list({{original, "m.bin"}, {one, "m.bin.001"}, {two, "m.bin.002"}}),
                                      {L"m.bin.001"});
    EXPECT_EQ(missing.mismatch, DigestMismatch::MissingPiece);
    EXPECT_EQ(missing.missingName, L"m.bin.002");

    const DigestMatch unlisted = match(list({{original, "m.bin"}, {one, "m.bin.001"}}));
    EXPECT_EQ(unlisted.mismatch, DigestMismatch::UnlistedPiece);
    // The index counts from 0 in the names passed in, so 1 is m.bin.002.
    EXPECT_EQ(unlisted.unlistedIndex, 1u);

    // These lists have no original, the original twice, a split file twice, a name the decoder
    // refuses, and no entries.
    for (const DigestListContent& content : {
             list({{one, "m.bin.001"}, {two, "m.bin.002"}}),                                     // no original
             list({{original, "m.bin"}, {original, "m.bin"}, {one, "m.bin.001"}, {two, "m.bin.002"}}),
             list({{original, "m.bin"}, {one, "m.bin.001"}, {one, "m.bin.001"}, {two, "m.bin.002"}}),
             list({{original, "m.bin"}, {one, "m.bin.001"}, {two, "m.bin.002"}, {one, "\xe6\x97\xa5"}}),
             DigestListContent{},
         }) {
        const DigestMatch faulty = match(content);
        EXPECT_EQ(faulty.mismatch, DigestMismatch::ContentFault);
        // After a fault neither the original's digest nor any of the split files' is handed out,
        // even where some lines were usable.
        EXPECT_FALSE(faulty.original);
        EXPECT_TRUE(faulty.pieces.empty());
    }
}

}  // namespace
}  // namespace quendra

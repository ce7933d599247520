/*
 * Checks path functions that work on the text alone, by tables of input and expected output. Most
 * tests hand a function and its table to ExpectAll, while those with a number or a truth value as
 * result compare directly. The tables cover drive paths, network paths, the long forms of both,
 * device paths and the empty text. Where a function has nothing to cut or add, it is expected to
 * return its input unchanged or an empty text, and the tables fix which.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/path_text.h"

namespace quendra {
namespace {

struct Case {
    std::wstring in;
    std::wstring out;
};

using Surgery = std::wstring (*)(const std::wstring&);

// The comparison is made on the wide text. The label takes each character down to a char, so names
// outside ASCII are not readable in a failure message.
void ExpectAll(Surgery surgery, const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(surgery(c.in), c.out) << "input: " << std::string(c.in.begin(), c.in.end());
}

// The count covers the whole prefix: 4 characters for the drive form and 8 where UNC and its
// backslash follow. The device prefix with a dot is not a long path prefix and counts 0.
TEST(PathTextTest, LongPathPrefixLength) {
    EXPECT_EQ(LongPathPrefixLength(L"\\\\?\\C:\\a"), 4);
    EXPECT_EQ(LongPathPrefixLength(L"\\\\?\\UNC\\srv\\sh"), 8);
    EXPECT_EQ(LongPathPrefixLength(L"\\\\.\\C:"), 0);
    EXPECT_EQ(LongPathPrefixLength(L"C:\\a"), 0);
    EXPECT_EQ(LongPathPrefixLength(L""), 0);
}

// Going to the long form, a network path swaps its two leading backslashes for the 8-character
// prefix. Paths already long and device paths stay as they are, so a second call changes nothing.
// A relative path merely gets the prefix; it is not made absolute.
TEST(PathTextTest, LongAndOrdinaryForms) {
    ExpectAll(ToLongPath, {
                              {L"C:\\a", L"\\\\?\\C:\\a"},
                              {L"C:\\日本語\\ファイル.txt", L"\\\\?\\C:\\日本語\\ファイル.txt"},
                              {L"\\\\srv\\sh\\a", L"\\\\?\\UNC\\srv\\sh\\a"},
                              {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
                              {L"\\\\?\\UNC\\srv\\sh", L"\\\\?\\UNC\\srv\\sh"},
                              {L"\\\\.\\C:", L"\\\\.\\C:"},
                              {L"relative\\x", L"\\\\?\\relative\\x"},
                          });
    // Cuts 4 characters from a long drive path. A long network path loses 8 and gets its two
    // backslashes back, or it would turn into a relative path.
    ExpectAll(OrdinaryPath, {
                                {L"\\\\?\\C:\\a", L"C:\\a"},
                                {L"\\\\?\\UNC\\srv\\sh\\a", L"\\\\srv\\sh\\a"},
                                {L"\\\\.\\C:", L"\\\\.\\C:"},
                                {L"C:\\a", L"C:\\a"},
                            });
    // The two forms are inverse for the paths the programs keep.
    for (const std::wstring path : {L"C:\\a\\b", L"\\\\srv\\sh\\x", L"Z:\\テスト\\"})
        EXPECT_EQ(OrdinaryPath(ToLongPath(path)), path);
}

// Two leading backslashes are not enough, since long drive paths and device paths have them as
// well. A server name without a share already counts as a network path.
TEST(PathTextTest, UncText) {
    EXPECT_TRUE(IsUncPathText(L"\\\\srv\\sh\\a"));
    EXPECT_TRUE(IsUncPathText(L"\\\\srv"));
    EXPECT_TRUE(IsUncPathText(L"\\\\?\\UNC\\srv\\sh"));
    EXPECT_FALSE(IsUncPathText(L"\\\\?\\C:\\a"));
    EXPECT_FALSE(IsUncPathText(L"\\\\.\\C:"));
    EXPECT_FALSE(IsUncPathText(L"\\a"));
    EXPECT_FALSE(IsUncPathText(L"C:\\a"));
}

TEST(PathTextTest, TrailingBackslash) {
    // The empty text stays empty, as a lone backslash would name the root of the current drive.
    ExpectAll(AddTrailingBackslash, {{L"", L""}, {L"C:\\a", L"C:\\a\\"}, {L"C:\\a\\", L"C:\\a\\"}, {L"C:", L"C:\\"}});
    // A drive root keeps its backslash, because C: alone means the current folder of that drive. A
    // lone backslash has no such exception and becomes empty.
    ExpectAll(RemoveTrailingBackslash, {
                                           {L"C:\\", L"C:\\"},
                                           {L"C:\\a\\", L"C:\\a"},
                                           {L"\\", L""},
                                           {L"C:\\a", L"C:\\a"},
                                           {L"", L""},
                                           {L"\\\\srv\\sh\\", L"\\\\srv\\sh"},
                                       });
}

TEST(PathTextTest, ParentFolder) {
    ExpectAll(ParentFolder, {
                                {L"a\\b\\c.txt", L"a\\b\\"},
                                {L"a\\b\\", L"a\\"},
                                {L"c.txt", L"c.txt"},
                                {L"C:\\", L"C:\\"},
                                {L"C:", L"C:"},
                                {L"C:\\a", L"C:\\"},
                                {L"C:\\フォルダ\\ファイル.avi", L"C:\\フォルダ\\"},
                                {L"", L""},
                            });
}

TEST(PathTextTest, LastComponent) {
    ExpectAll(LastComponent, {
                                 {L"a\\b\\c.txt", L"c.txt"},
                                 {L"a\\b\\", L"b"},
                                 {L"c.txt", L"c.txt"},
                                 {L"C:\\", L"C:\\"},
                                 {L"C:", L"C:"},
                                 {L"C:\\動画.avi", L"動画.avi"},
                                 {L"", L""},
                             });
}

TEST(PathTextTest, DrivePart) {
    // The letter keeps its case. Network and relative paths have no drive and give an empty text.
    ExpectAll(DrivePart, {
                             {L"C:\\a\\b", L"C:"},
                             {L"d:", L"d:"},
                             {L"\\\\srv\\sh\\a", L""},
                             {L"a\\b", L""},
                             {L"", L""},
                         });
}

TEST(PathTextTest, Extensions) {
    // Only the last dot counts, and only behind the last backslash, so the dot in the folder x.y
    // is no extension. A blank after the dot rules an extension out as well.
    ExpectAll(FindExtension, {
                                 {L"C:\\x\\movie.avi.exe", L".exe"},
                                 {L"movie.avi", L".avi"},
                                 {L"C:\\x.y\\noext", L""},
                                 {L"name.a b", L""},
                                 {L"", L""},
                             });
    // Takes off one extension per call: movie.avi.exe becomes movie.avi, not movie.
    ExpectAll(RemoveExtension, {
                                   {L"C:\\x\\movie.avi.exe", L"C:\\x\\movie.avi"},
                                   {L"動画 ファイル.mp4.exe", L"動画 ファイル.mp4"},
                                   {L"C:\\x.y\\noext", L"C:\\x.y\\noext"},
                               });
}

}  // namespace
}  // namespace quendra

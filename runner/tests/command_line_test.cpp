/*
 * Checks how a command line becomes a SplitJob, and how the priority index and the free memory map
 * to their settings. The parsing tests pass a raw line through Parse, which splits it into tokens
 * and parses them into a fresh job, so no state carries over between cases. Tables of short lines
 * pin down the edge rules: which token an option takes as its value, what an unusable value turns
 * into, and which plain argument becomes the destination.
 */
#include "runner/command_line.h"

#include <gtest/gtest.h>

namespace quendra::runner {
namespace {

// Returns the filled job; the priority index is the parser's return value and not a field of the
// job, so it is handed out through the pointer when a test asks for it.
SplitJob Parse(const std::wstring& line, int* priority = nullptr) {
    SplitJob job;
    int p = ParseRunnerCommandLine(RunnerTokens(line), job);
    if (priority != nullptr) *priority = p;
    return job;
}

TEST(CommandLine, DefaultsWithoutOptions) {
    SplitJob job = Parse(L"QuendraRun.exe");
    EXPECT_TRUE(job.destinationFolder.empty());
    EXPECT_TRUE(job.sources.empty());
    EXPECT_EQ(job.splitSize, 0);
    EXPECT_EQ(job.bufferMB, 2);
    EXPECT_EQ(job.closeSeconds, -1);
    EXPECT_TRUE(job.showMessages);
    EXPECT_TRUE(job.activateWindow);
    EXPECT_FALSE(job.encrypt || job.showProgress || job.writeLog || job.writeRestoreInfo || job.recursive ||
                 job.createDestination || job.makeRestoreTool || job.copySmallAsIs || job.confirmOverwrite ||
                 job.skipIdentical || job.verifyAfter);
    EXPECT_EQ(job.cipherKind, 0);
    EXPECT_EQ(job.windowLeft, -999);
    EXPECT_EQ(job.windowTop, -999);
}

// The first plain argument is the destination and the later ones are sources, wherever the options
// stand. The doubled spaces in the third line also show that an empty token outside an option's
// value is not counted as a source.
TEST(CommandLine, OptionsAndPlainArgumentsInAnyOrder) {
    for (const wchar_t* line : {L"x.exe -s 650 -k -l \"D:\\Out\\\" \"C:\\a.bin\"",
                                L"x.exe \"D:\\Out\\\" -k \"C:\\a.bin\" -l -s 650",
                                L"x.exe -l D:\\Out\\  -s 650  C:\\a.bin -k"}) {
        SCOPED_TRACE(line);
        SplitJob job = Parse(line);
        EXPECT_EQ(job.destinationFolder, L"D:\\Out\\");
        ASSERT_EQ(job.sources.size(), 1u);
        EXPECT_EQ(job.sources[0], L"C:\\a.bin");
        EXPECT_EQ(job.splitSize, 650);
        EXPECT_TRUE(job.writeRestoreInfo);
        EXPECT_TRUE(job.writeLog);
        EXPECT_EQ(job.bufferMB, 2);
    }
}

TEST(CommandLine, EveryFlag) {
    SplitJob job = Parse(L"x -a -b -d -e -k -l -m -n -o -q -v");
    EXPECT_FALSE(job.activateWindow);
    EXPECT_TRUE(job.makeRestoreTool);
    EXPECT_TRUE(job.showProgress);
    EXPECT_TRUE(job.confirmOverwrite);
    EXPECT_TRUE(job.writeRestoreInfo);
    EXPECT_TRUE(job.writeLog);
    EXPECT_FALSE(job.showMessages);
    EXPECT_TRUE(job.createDestination);
    EXPECT_TRUE(job.copySmallAsIs);
    EXPECT_TRUE(job.skipIdentical);
    EXPECT_TRUE(job.verifyAfter);
    EXPECT_FALSE(job.recursive);

    // Parsed apart from the line above, where -n already sets createDestination and would hide
    // that -u sets it too.
    SplitJob recursive = Parse(L"x -u");
    EXPECT_TRUE(recursive.recursive);
    EXPECT_TRUE(recursive.createDestination);
}

TEST(CommandLine, ValuesAndLetterRules) {
    struct Case {
        const wchar_t* line;
        std::int64_t splitSize;
        std::int32_t bufferMB, closeSeconds, cipherKind;
        bool encrypt, restoreTool;
    };
    // Numbers are read from the leading digits, so 12MB gives 12, and a value too large for 32
    // bits stops at 2147483647. In the line with two spaces after -s, the empty token is the value
    // and gives 0, and -3 is then skipped as an unknown option. The last line shows that unknown
    // letters and a lone hyphen take no value, since -b after them still works.
    const Case cases[] = {
        {L"x -S 7", 7, 2, -1, 0, false, false},             // case-insensitive letter
        {L"x -size 9", 9, 2, -1, 0, false, false},          // only the letter counts
        {L"x -s -b", 0, 2, -1, 0, false, false},            // the value token is taken whatever it is
        {L"x -s 12MB -t 0 -c 10", 12, 0, 10, 0, false, false},
        {L"x -s  -3 -t abc", 0, 0, -1, 0, false, false},    // empty token as the value; no digits give 0
        {L"x -s -3", -3, 2, -1, 0, false, false},
        {L"x -t -5 -w 2", 0, -5, -1, 2, true, false},
        {L"x -b -w", 0, 2, -1, 0, true, true},              // -w without a value still switches on
        {L"x -s 99999999999", 2147483647, 2, -1, 0, false, false},
        {L"x -f -g -h -i -j -r -y -z -9 - -b", 0, 2, -1, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SplitJob job = Parse(c.line);
        EXPECT_EQ(job.splitSize, c.splitSize);
        EXPECT_EQ(job.bufferMB, c.bufferMB);
        EXPECT_EQ(job.closeSeconds, c.closeSeconds);
        EXPECT_EQ(job.cipherKind, c.cipherKind);
        EXPECT_EQ(job.encrypt, c.encrypt);
        EXPECT_EQ(job.makeRestoreTool, c.restoreTool);
        // A value token that its option had not consumed would turn up here as the first plain
        // argument.
        EXPECT_TRUE(job.destinationFolder.empty());
    }
}

// -x N asks for recovery files that rebuild up to N lost split files; off without it.
TEST(CommandLine, RecoveryPieces) {
    // A negative count becomes 0 here, whereas -s and -t keep their negative values.
    const std::pair<const wchar_t*, std::int32_t> cases[] = {
        {L"x", 0}, {L"x -x 1", 1}, {L"x -X 3 -b", 3}, {L"x -x -2", 0}, {L"x -x abc", 0}, {L"x -x", 0},
    };
    for (const auto& [line, pieces] : cases) EXPECT_EQ(Parse(line).recoveryPieces, pieces) << line;
    EXPECT_TRUE(Parse(L"x -x -b").makeRestoreTool == false) << "the value token is taken whatever it is";
}

TEST(CommandLine, DialogPosition) {
    SplitJob at = Parse(L"x -dp 120,80");
    EXPECT_TRUE(at.showProgress);
    EXPECT_EQ(at.windowLeft, 120);
    EXPECT_EQ(at.windowTop, 80);
    EXPECT_TRUE(at.destinationFolder.empty());

    SplitJob upper = Parse(L"x -dP 120,80");  // counts as -d; the value becomes a plain argument
    EXPECT_TRUE(upper.showProgress);
    EXPECT_EQ(upper.windowLeft, -999);
    EXPECT_EQ(upper.destinationFolder, L"120,80");

    // The left number is read first and stays valid when the top one is unusable, but an unusable
    // left number discards both, as the next case shows.
    SplitJob half = Parse(L"x -dp 5,y");
    EXPECT_EQ(half.windowLeft, 5);
    EXPECT_EQ(half.windowTop, -999);
    SplitJob none = Parse(L"x -dp y,5");
    EXPECT_EQ(none.windowLeft, -999);
    EXPECT_EQ(none.windowTop, -999);
    // Negative positions must pass, because screens to the left of or above the main one have
    // negative coordinates.
    SplitJob negative = Parse(L"x -dp -10,-20");
    EXPECT_EQ(negative.windowLeft, -10);
    EXPECT_EQ(negative.windowTop, -20);
    SplitJob last = Parse(L"x -dp");
    EXPECT_TRUE(last.showProgress);
}

TEST(CommandLine, TokensAndQuotes) {
    // A backslash before a closing quote is an ordinary character, so a quoted folder may end in
    // one. A doubled quote inside quotes gives one quote, the empty pair adds no source, and the
    // line feed at the end is not part of the last name.
    SplitJob job = Parse(L"\"C:\\Program Files\\QuendraRun.exe\"  \"D:\\出力 先\\\" \"C:\\a\"\"b.bin\" \"\" e.bin\n");
    EXPECT_EQ(job.destinationFolder, L"D:\\出力 先\\");
    ASSERT_EQ(job.sources.size(), 2u);
    EXPECT_EQ(job.sources[0], L"C:\\a\"b.bin");
    EXPECT_EQ(job.sources[1], L"e.bin");

    // A quote left open swallows the rest of the line and the field is dropped: there is no
    // source, and -l inside it is not seen as an option. What stood before it still counts.
    SplitJob unclosed = Parse(L"x -k D:\\Out\\ \"C:\\a.bin -l");
    EXPECT_EQ(unclosed.destinationFolder, L"D:\\Out\\");
    EXPECT_TRUE(unclosed.sources.empty());
    EXPECT_TRUE(unclosed.writeRestoreInfo);
    EXPECT_FALSE(unclosed.writeLog);
}

// A line with more than 64 fields keeps every source, in order.
TEST(CommandLine, EverySourceIsKept) {
    std::wstring line = L"x D:\\";
    for (int i = 0; i < 80; ++i) line += L" s" + std::to_wstring(i);
    SplitJob job = Parse(line + L" -k");
    // Stops the test on a wrong count, since back() on an empty vector is undefined.
    ASSERT_EQ(job.sources.size(), 80u);
    EXPECT_EQ(job.sources.back(), L"s79");
    EXPECT_TRUE(job.writeRestoreInfo);
}

TEST(CommandLine, Priority) {
    struct Case {
        const wchar_t* line;
        RunPriority expected;
    };
    // No -p and -p 0 both give Idle, while indexes outside 0 to 4 fall back to Normal.
    for (const Case& c : {Case{L"x", RunPriority::Idle}, Case{L"x -p 0", RunPriority::Idle},
                          Case{L"x -p 1", RunPriority::BelowNormal}, Case{L"x -p 2", RunPriority::Normal},
                          Case{L"x -p 3", RunPriority::AboveNormal}, Case{L"x -p 4", RunPriority::High},
                          Case{L"x -p 5", RunPriority::Normal}, Case{L"x -p -1", RunPriority::Normal}}) {
        int index = 0;
        Parse(c.line, &index);
        EXPECT_EQ(PriorityForIndex(index), c.expected) << c.line;
    }
}

TEST(CommandLine, AutomaticBufferSize) {
    struct Case {
        std::int64_t availableMB;
        std::int32_t expected;
    };
    // The results follow a twentieth of the free memory, rounded down and capped at 64: 1000 gives
    // 50, and 1299 gives 64. Below 2 the result is 4 instead, so 39 gives more than 40 does. The
    // -1 is what AutomaticBufferSize passes when the memory query fails.
    for (const Case& c : {Case{8000, 64}, Case{1000, 50}, Case{60, 3}, Case{40, 2}, Case{39, 4}, Case{30, 4},
                          Case{-1, 4}, Case{1299, 64}, Case{1280, 64}, Case{1300, 64}}) {
        EXPECT_EQ(BufferSizeForMemory(c.availableMB), c.expected) << c.availableMB;
    }
}

}  // namespace
}  // namespace quendra::runner

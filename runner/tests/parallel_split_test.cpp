// The real QuendraRun.exe with buffers of several slots and the cipher on every core: the stored
// bytes are the serial cipher's, and pause and cancel hold in the middle of an encrypted split.
#include <gtest/gtest.h>

#include "runner/tests/runner_harness.h"
#include "shared/split_set.h"

namespace quendra::runner::test {
namespace {

using namespace quendra::test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t MB = 1048576;

struct Fixture {
    RunnerFolder runner;
    TempFolder source{L"元"};
    TempFolder out{L"出力"};
};

// The serial reference of one split file: the buffer's chunks encrypted one after another.
Bytes SerialPiece(const Bytes& data, std::int64_t offset, std::int64_t split, CipherKind kind, std::int32_t chunk) {
    SplitDataKeys keys;
    CamelliaRelease();
    BlowfishRelease();
    CamelliaSetKey(keys.camellia, "pw", 256);
    BlowfishSetKey(keys.blowfish, "pw");
    CamelliaRelease();
    BlowfishRelease();
    Bytes stored;
    int alternation = 0;
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(data.size()), offset + split);
    for (std::int64_t at = offset; at < end; at += chunk) {
        Bytes part(static_cast<size_t>(chunk) + kAutoChunk, 0);
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, end - at));
        std::copy(data.begin() + at, data.begin() + at + n, part.begin());
        part.resize(static_cast<size_t>(EncryptBuffer(part.data(), n, kind, keys, alternation)));
        stored.insert(stored.end(), part.begin(), part.end());
    }
    return stored;
}

// 8 MB buffers move in slots of 4 MB; sizes that end on a slot, on a buffer, one byte past a chunk
// and at an odd place. Every piece is the serial cipher's bytes, every restore information line its
// own, and the verification, its pieces compared in ranges at once, finds them right.
TEST(ParallelSplit, PiecesAreTheSerialCiphersBytes) {
    Fixture f;
    f.runner.WriteHandOver(L"pw");
    for (int kind : {0, 1, 2}) {
        for (std::int64_t size : {std::int64_t{1}, 4 * MB, 8 * MB + 1025, 21 * MB + 4093}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size);
            const Bytes data = PatternBytes(static_cast<size_t>(size), static_cast<std::uint32_t>(size) + 7);
            WriteBytes(f.source / L"p.bin", data);
            TempFolder out(L"並列");
            ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 10 -t 8 -k -m -v -w " + std::to_wstring(kind), out.Path(),
                                                        f.source / L"p.bin")),
                      0u);
            const auto lines = SplitLines(ReadAnsiText(out / L"p.bin.tcm"));
            const int pieces = static_cast<int>((size + 10 * MB - 1) / (10 * MB));
            ASSERT_EQ(lines.size(), static_cast<size_t>(pieces) + 1);
            for (int k = 1; k <= pieces; ++k) {
                const Bytes stored = ReadBytes(PieceFileName(out.Path(), L"p.bin", k));
                ASSERT_EQ(stored, SerialPiece(data, (k - 1) * 10 * MB, 10 * MB, static_cast<CipherKind>(kind),
                                              static_cast<std::int32_t>(8 * MB)))
                    << "piece " << k;
                wchar_t line[64];
                swprintf(line, 64, L"%03d %08x %lld", k, SplitChecksum(stored.data(), stored.size(), 0),
                         static_cast<long long>(stored.size()));
                EXPECT_EQ(lines[static_cast<size_t>(k)], line);
            }
        }
    }
}

// The run is held at the overwrite question of the second split file (-e, an old piece is in the
// way) with the dialog paused; answered, the writer replaces the old piece and waits. While paused
// no byte moves; then either resumed (the set is whole and right) or cancelled (nothing is left
// but the log), however fast the machine is.
TEST(ParallelSplit, PauseAndCancelInTheMiddle) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "resume");
        Fixture f;
        f.runner.WriteHandOver(L"pw");
        const Bytes data = PatternBytes(static_cast<size_t>(25 * MB + 333), 8);
        WriteBytes(f.source / L"m.bin", data);
        WriteBytes(f.out / L"m.bin.002", PatternBytes(10, 3));
        ChildProcess child(f.runner.Program(),
                           SplitArguments(L"-d -c 0 -e -s 10 -t 8 -k -l -m -w 0", f.out.Path(), f.source / L"m.bin"),
                           f.runner.Path());
        ASSERT_NE(FindTitledWindow(child.ProcessId(), L"QuendraRun"), nullptr) << "the overwrite question";
        const HWND dialog = FindProgressDialog(child.ProcessId());
        ASSERT_NE(dialog, nullptr);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPauseButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kPauseButton)));
        AnswerMessageBox(child.ProcessId(), IDYES);
        for (int i = 0; i < 2000 && SizeOfFile(f.out / L"m.bin.002") != 0; ++i) Sleep(10);
        ASSERT_EQ(SizeOfFile(f.out / L"m.bin.002"), 0) << "the old piece is replaced, then the writer waits";
        EXPECT_EQ(SizeOfFile(f.out / L"m.bin.001"), 10 * MB);
        Sleep(300);
        EXPECT_EQ(SizeOfFile(f.out / L"m.bin.002"), 0) << "no data move while paused";
        if (cancel) {
            PostThreadMessageW(child.ThreadId(), 32967, 0, 0);
            EXPECT_EQ(child.Wait(), 1u);
            EXPECT_EQ(ListFolder(f.out.Path()), std::vector<std::wstring>{L"m.bin.log"});
        } else {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPauseButton, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, kPauseButton)));
            EXPECT_EQ(child.Wait(), 0u);
            for (int k = 1; k <= 3; ++k) {
                EXPECT_EQ(ReadBytes(PieceFileName(f.out.Path(), L"m.bin", k)),
                          SerialPiece(data, (k - 1) * 10 * MB, 10 * MB, CipherKind::Auto,
                                      static_cast<std::int32_t>(8 * MB)))
                    << "piece " << k;
            }
        }
    }
}

}  // namespace
}  // namespace quendra::runner::test

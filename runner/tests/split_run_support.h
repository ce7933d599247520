// What the split run's tests share: a runner folder beside a source and an output folder, and the
// names and restore information lines of a set.
#pragma once

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "runner/tests/runner_harness.h"
#include "shared/split_set.h"

namespace quendra::runner::test {

inline constexpr std::int64_t MB = 1048576;

inline std::wstring Piece(const std::wstring& folder, const std::wstring& name, int k) {
    return PieceFileName(folder, name, k);
}

inline std::vector<std::wstring> TcmLines(const std::wstring& path) {
    return quendra::test::SplitLines(quendra::test::ReadAnsiText(path));
}

inline std::wstring TcmLine(int number, std::uint32_t checksum, std::int64_t size) {
    wchar_t text[64];
    swprintf(text, 64, L"%03d %08x %lld", number, checksum, static_cast<long long>(size));
    return text;
}

struct Fixture {
    explicit Fixture(RunnerBuild build = RunnerBuild::Shipped) : runner(true, build) {}
    RunnerFolder runner;
    TempFolder source{L"元"};
    TempFolder out{L"出力"};
};

}  // namespace quendra::runner::test

// The split runner's command line built from the settings: what the dialog previews in its
// command field and what the split start runs. Portable; the hand-over file is the caller's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "main/settings/app_settings.h"

namespace quendra::app {

inline constexpr wchar_t kRunnerFileName[] = L"QuendraRun.exe";
// Without the hand-over the runner would write the data unencrypted: nothing is started.
inline constexpr wchar_t kHandOverFailed[] =
    L"パスワードを分割処理に渡すファイル (Quendra.pwd) を書き込めないため、暗号化して分割できません。";

struct SizePreset {
    const wchar_t* text;
    int32_t megabytes;
};
inline constexpr std::array<SizePreset, 12> kSizePresets{{
    {L"1MB", 1},
    {L"10MB", 10},
    {L"100MB", 100},
    {L"640MB", 640},
    {L"1024MB (1GB)", 1024},
    {L"2048MB (2GB)", 2048},
    {L"4096MB (4GB)", 4096},
    {L"8192MB (8GB)", 8192},
    {L"CDR 650MB", 650},
    {L"CDR 700MB", 700},
    {L"DVD 4.7GB (4.3GB)", 4482},
    {L"DVD 8.5GB (7.9GB)", 8106},
}};

// The preset's size in MB; 0 for an index outside the list (a file edited by hand).
int32_t PresetMegabytes(int32_t index);

// What the command line needs beyond the settings.
struct CommandInputs {
    std::wstring startFolder;         // with its trailing backslash
    std::wstring customSizeText;      // the custom size edit as typed
    bool passwordHandedOver = false;  // the hand-over file was written for this line
    bool passwordAsked = false;       // the password goes to the runner (whether or not it could be handed over)
};

// The split size in MB: the preset's, or the number the custom size text starts with.
int32_t SplitMegabytes(const AppSettings& settings, const std::wstring& customSizeText);

// A double quote, the start folder, QuendraRun.exe, a double quote.
std::wstring QuotedRunnerPath(const std::wstring& startFolder);
// The source folder with its trailing backslash (kind folder) or the source file as it is.
std::wstring SourcePath(const AppSettings& settings);
// The destination, or the source's own folder with "作業元フォルダ"; with a trailing backslash.
std::wstring DestinationFolder(const AppSettings& settings);
// Whether the password goes to the runner: encryption on, a password, and its confirmation equal.
bool PasswordToHandOver(const AppSettings& settings, const std::wstring& confirmation);
// The options, each followed by one blank. A watch-mode run has no -u and gives its runner window
// position with -dp instead of -d. The sizes and seconds of text settings go in as the numbers they
// start with, so that no text of the settings file reaches the command line.
std::wstring BuildRunnerOptions(const AppSettings& settings, const CommandInputs& inputs, bool watchRun);
// Runner path, options, destination and source, every item followed by one blank.
std::wstring BuildRunnerCommandLine(const AppSettings& settings, const CommandInputs& inputs);

}  // namespace quendra::app

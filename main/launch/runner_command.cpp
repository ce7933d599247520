#include "main/launch/runner_command.h"

#include "main/settings/settings_values.h"
#include "shared/format.h"
#include "shared/path_text.h"

namespace quendra::app {

namespace {

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

std::wstring Flag(bool on, const wchar_t* option) {
    return on ? option : L"";
}

}  // namespace

int32_t PresetMegabytes(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(kSizePresets.size())) return 0;
    return kSizePresets[static_cast<size_t>(index)].megabytes;
}

int32_t SplitMegabytes(const AppSettings& settings, const std::wstring& customSizeText) {
    if (settings.kndSize == 1) return ParseLeadingInt32(customSizeText);
    return PresetMegabytes(settings.sctSize);
}

std::wstring QuotedRunnerPath(const std::wstring& startFolder) {
    return Quoted(startFolder + kRunnerFileName);
}

std::wstring SourcePath(const AppSettings& settings) {
    if (settings.srcKind == 1) return AddTrailingBackslash(settings.srcFolder);
    return settings.srcFile;
}

std::wstring DestinationFolder(const AppSettings& settings) {
    std::wstring folder;
    if (!settings.flgSame) {
        folder = settings.savFolder;
    } else if (settings.srcKind == 1) {
        folder = settings.srcFolder;
    } else {
        folder = ParentFolder(settings.srcFile);
    }
    return AddTrailingBackslash(folder);
}

bool PasswordToHandOver(const AppSettings& settings, const std::wstring& confirmation) {
    return settings.chkPwd && !settings.strPwd.empty() && settings.strPwd == confirmation;
}

std::wstring BuildRunnerOptions(const AppSettings& settings, const CommandInputs& inputs, bool watchRun) {
    std::wstring options;
    options += L"-s " + std::to_wstring(SplitMegabytes(settings, inputs.customSizeText)) + L" ";
    options += Flag(settings.srcKind == 1 && settings.flgUnder && !watchRun, L"-u ");
    options += Flag(settings.chkBat, L"-b ");
    options += Flag(settings.chkVfy, L"-v ");
    options += Flag(settings.chkSrc, L"-o ");
    options += Flag(settings.chkEst, L"-e ");
    options += Flag(settings.chkSam, L"-q ");
    if (settings.chkDsp) {
        if (watchRun) {
            options += L"-dp " + PositionText(settings.runnerLeft, settings.runnerTop) + L" ";
        } else {
            options += L"-d ";
        }
    }
    if (settings.chkCls) options += L"-c " + std::to_wstring(ParseLeadingInt32(settings.clsTime)) + L" ";
    options += L"-t " + std::to_wstring(ParseLeadingInt32(settings.bufSize)) + L" ";
    options += L"-p " + std::to_wstring(settings.sctPty) + L" ";
    options += Flag(settings.chkSum, L"-k ");
    options += Flag(settings.chkLog, L"-l ");
    if (inputs.passwordHandedOver) options += L"-w " + std::to_wstring(settings.kndPwd) + L" ";
    if (settings.sctRcv > 0) options += L"-x " + std::to_wstring(settings.sctRcv) + L" ";
    return options;
}

std::wstring BuildRunnerCommandLine(const AppSettings& settings, const CommandInputs& inputs) {
    return QuotedRunnerPath(inputs.startFolder) + L" " + BuildRunnerOptions(settings, inputs, false) +
           Quoted(DestinationFolder(settings)) + L" " + Quoted(SourcePath(settings)) + L" ";
}

}  // namespace quendra::app

/*
 * Answers watch mode's requests from the main dialog's live state and keeps no copy of its own.
 * Settings cross as a separate WatchSettings value, so a change made there reaches the dialog only
 * through SetWatchSettings. PlanWatchRun gathers what one run needs: the runner's options and the
 * rules for the resulting set.
 */
#include "main/dialog/dialog_watch_host.h"

#include "main/dialog/main_dialog.h"
#include "main/launch/runner_command.h"
#include "shared/set_rules.h"

namespace quendra::app {

HWND DialogWatchHost::DialogWindow() {
    return dialog_.Window();
}

watch::WatchSettings DialogWatchHost::GetWatchSettings() {
    const AppSettings& s = dialog_.Settings();
    watch::WatchSettings settings;
    settings.maxRun = s.maxRun;
    settings.timer = s.timer;
    settings.skipError = s.skipError != 0;
    settings.ended = s.ended;
    settings.movePath = s.movePath;
    for (size_t i = 0; i < kListColumns; ++i) settings.listColumns[i] = s.listColumn[i];
    return settings;
}

void DialogWatchHost::SetWatchSettings(const watch::WatchSettings& settings) {
    AppSettings& s = dialog_.Settings();
    // Both counts are kept as single bytes, so only 0 to 255 comes back unchanged from
    // GetWatchSettings.
    s.maxRun = static_cast<uint8_t>(settings.maxRun);
    s.timer = static_cast<uint8_t>(settings.timer);
    // Any nonzero stored value reads as true and is written back as 1, so a 2 does not survive the
    // round trip.
    s.skipError = settings.skipError ? 1 : 0;
    s.ended = settings.ended;
    s.movePath = settings.movePath;
    for (size_t i = 0; i < kListColumns; ++i) s.listColumn[i] = settings.listColumns[i];
}

std::wstring DialogWatchHost::SourceFolder() {
    return dialog_.Settings().srcFolder;
}

bool DialogWatchHost::SubFolders() {
    return dialog_.Settings().flgUnder;
}

std::wstring DialogWatchHost::StartFolder() {
    return dialog_.StartFolder();
}

std::wstring DialogWatchHost::QuotedRunnerPath() {
    // The namespace is needed: inside the class the bare name finds this member, which takes no
    // argument.
    return app::QuotedRunnerPath(dialog_.StartFolder());
}

watch::WatchRunPlan DialogWatchHost::PlanWatchRun() {
    const AppSettings& s = dialog_.Settings();
    // Taken once, so that the options, the password's outcome and the split size all describe the
    // same moment.
    const CommandInputs inputs = dialog_.CommandInputsNow();
    watch::WatchRunPlan plan;
    plan.options = BuildRunnerOptions(s, inputs, true);
    plan.handOverFailed = inputs.passwordAsked && !inputs.passwordHandedOver;
    // Widened before the multiplication: 4096 megabytes are 4294967296 bytes, more than 32 bits
    // hold.
    plan.rules.splitBytes = int64_t{SplitMegabytes(s, inputs.customSizeText)} * 1048576;
    plan.rules.restoreInfo = s.chkSum;
    plan.rules.log = s.chkLog;
    plan.rules.copySmall = s.chkSrc;
    // Without a handed-over password cipherUnit keeps the plan's initial value, whatever cipher is
    // chosen in the settings.
    if (inputs.passwordHandedOver) plan.rules.cipherUnit = CipherUnitBytes(static_cast<CipherKind>(s.kndPwd));
    return plan;
}

std::wstring DialogWatchHost::DestinationFolder() {
    return app::DestinationFolder(dialog_.Settings());
}

void DialogWatchHost::SaveSettings() {
    dialog_.SaveSettings();
}

void DialogWatchHost::RefreshDialog() {
    dialog_.RefreshDialog(false);
}

void DialogWatchHost::SetMessage(const std::wstring& text, int kind) {
    dialog_.SetMessage(text, kind);
}

}  // namespace quendra::app

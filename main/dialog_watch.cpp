/*
 * Gives the watch code its view of the main dialog by passing each call on to dialog_, so the
 * dialog's settings stay the one stored copy. Watch settings are translated field by field in both
 * directions; the folder and runner texts are worked out afresh at each call.
 */
#include "main/dialog_watch.h"

#include "main/main_dialog.h"
#include "main/runner_command.h"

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

// Writes through a reference into the dialog's settings; SaveSettings is a separate call. maxRun
// and timer are cut to one byte, so only 0 to 255 come back unchanged, and a stored skipError of 2
// returns as 1.
void DialogWatchHost::SetWatchSettings(const watch::WatchSettings& settings) {
    AppSettings& s = dialog_.Settings();
    s.maxRun = static_cast<uint8_t>(settings.maxRun);
    s.timer = static_cast<uint8_t>(settings.timer);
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
    // The app:: is needed: unqualified, the name would find this member, which takes no argument.
    return app::QuotedRunnerPath(dialog_.StartFolder());
}

std::wstring DialogWatchHost::WatchRunOptions() {
    return BuildRunnerOptions(dialog_.Settings(), dialog_.CommandInputsNow(), true);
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

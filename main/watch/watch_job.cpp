/*
 * Maps job enums to the short texts of a row and splits relative names at the last backslash.
 */
#include "main/watch/watch_job.h"

namespace quendra::watch {

std::wstring ChangeKindText(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Added:
            return L"追加";
        case ChangeKind::Removed:
            return L"削除";
        case ChangeKind::Modified:
            return L"変更";
        case ChangeKind::RenamedOld:
            return L"旧名";
        case ChangeKind::RenamedNew:
            return L"名変";
        case ChangeKind::Existing:
            return L"既存";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return L" 他 ";
}

std::wstring JobStateText(JobState state) {
    switch (state) {
        case JobState::Waiting:
            return L"\u3000\u3000";
        case JobState::Preparing:
            return L"準備";
        case JobState::Running:
            return L"実行";
        case JobState::Finished:
            return L"終了";
        case JobState::Cancelled:
            return L"中止";
        case JobState::Failed:
            return L"異常";
    }
    return L"\u3000\u3000";
}

// "a\b\c.txt" gives "c.txt" here and "a\b\" from RelativeFolder, so the two parts joined always
// restore the name. A name ending in a backslash gives an empty component.
std::wstring LastNameComponent(const std::wstring& relName) {
    const size_t slash = relName.rfind(L'\\');
    return slash == std::wstring::npos ? relName : relName.substr(slash + 1);
}

std::wstring RelativeFolder(const std::wstring& relName) {
    const size_t slash = relName.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : relName.substr(0, slash + 1);
}

}  // namespace quendra::watch

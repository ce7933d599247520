/*
 * Turns the findings of one refresh into the rows of the check list and the decision whether the
 * restore may start. Everything comes from the facts passed in; no disk or window is touched.
 * Marks and decision are worked out side by side, so a row can show a failure that does not block
 * the start. Rows are addressed by index, in the order RowNames gives them.
 */
#include "restore/check_list.h"

#include "shared/format.h"

namespace quendra::restore {

namespace {

constexpr wchar_t kOk[] = L"○";
constexpr wchar_t kFailed[] = L"×";
constexpr wchar_t kNotApplicable[] = L"－";
constexpr wchar_t kUnknown[] = L"不明";

// The reserve the restore procedure keeps above the restore file's size.
constexpr int64_t kFreeSpaceReserve = 1024;

// The other functions fill rows by position, so moving a name here means changing their indexes
// too.
const CheckRows& RowNames() {
    static const CheckRows names = {{
        {L"", L"空き容量検査", L""},
        {L"", L"フォーマット検査", L""},
        {L"", L"書込権限検査", L""},
        {L"", L"分割ファイル検査", L""},
        {L"", L"復元ファイル検査", L""},
        {L"", L"復元情報ファイル", L""},
        {L"", L"暗号化ファイル", L""},
        {L"", L"リカバリファイル", L""},
    }};
    return names;
}

const wchar_t* Mark(bool ok) { return ok ? kOk : kFailed; }

}  // namespace

CheckRows InitialCheckRows() {
    CheckRows rows = RowNames();
    for (CheckRow& row : rows) row.state = L"？";
    rows[6].state = L"\u3000";
    return rows;
}

CheckOutcome EvaluateChecks(const CheckFacts& facts) {
    CheckOutcome outcome;
    CheckRows& rows = outcome.rows;
    rows = RowNames();
    const bool volumeKnown = facts.freeBytes >= 0;

    // -1 (unknown) never passes: the comparison is signed.
    const bool freeSpaceOk = facts.freeBytes >= facts.totalSize + kFreeSpaceReserve;
    // With a totalSize of 1,000,000, exactly 1,001,024 free bytes still pass.
    rows[0].state = Mark(freeSpaceOk);
    rows[0].detail = volumeKnown ? SizeText(facts.freeBytes) : kUnknown;

    // Where the file system cannot be queried (as on network drives), a volume with free space
    // still counts: the procedure itself waives the rule there.
    const bool formatAcceptable = facts.formatOk || facts.freeBytes > 0;
    rows[1].state = Mark(formatAcceptable);
    // When the rule was waived, the row shows ○ beside 不明.
    rows[1].detail = facts.formatOk ? facts.fileSystemName : kUnknown;

    rows[2].state = kNotApplicable;
    rows[2].detail = L"未対応";

    const bool piecesFound = facts.pieceCount > 0;
    rows[3].state = Mark(piecesFound);
    rows[3].detail = SizeText(facts.totalSize);

    // An existing restore file marks this row as failed but has no part in mayStart.
    rows[4].state = Mark(volumeKnown && !facts.restoreFileExists);
    rows[4].detail = !volumeKnown ? kUnknown : (facts.restoreFileExists ? L"既存" : L"");

    struct InfoView {
        const wchar_t* state;
        const wchar_t* detail;
    };
    // Any value other than 1 and -1 counts as missing.
    const InfoView info = facts.infoState == 1    ? InfoView{kOk, L"あり"}
                          : facts.infoState == -1 ? InfoView{kFailed, L"エラー"}
                                                  : InfoView{kNotApplicable, L"なし"};
    rows[5].state = info.state;
    rows[5].detail = info.detail;

    rows[6].state = facts.passwordFileExists ? Mark(facts.passwordMatched) : L"";
    rows[6].detail = facts.passwordFileExists ? L"あり" : L"なし";

    // It only informs: a repair that cannot be made is refused by the procedure with its counts.
    const RecoveryFacts& recovery = facts.recovery;
    // Each case replaces the whole row, so it has to carry the name over.
    switch (recovery.state) {
    case RecoveryFacts::State::None: rows[7] = {kNotApplicable, rows[7].name, L"なし"}; break;
    case RecoveryFacts::State::Unreadable: rows[7] = {kFailed, rows[7].name, L"エラー"}; break;
    case RecoveryFacts::State::Sound: rows[7] = {kOk, rows[7].name, L"あり"}; break;
    case RecoveryFacts::State::Repairable:
        rows[7] = {kOk, rows[7].name, L"あり (" + std::to_wstring(recovery.rebuilt) + L" 個を修復)"};
        break;
    case RecoveryFacts::State::Short:
        rows[7] = {kFailed, rows[7].name,
                   L"不足 (必要 " + std::to_wstring(recovery.needed) + L" 個, 使用可能 " +
                       std::to_wstring(recovery.available) + L" 個)"};
        break;
    }

    // Only free space, format, pieces and password can block. With checkFreeSpace off, a volume of
    // unknown size may still start if formatOk is set, pieces were found and no password file
    // exists.
    outcome.mayStart = (freeSpaceOk || !facts.checkFreeSpace) && formatAcceptable && piecesFound &&
                       (!facts.passwordFileExists || facts.passwordMatched);
    return outcome;
}

std::wstring CheckRowsText(const CheckRows& rows) {
    std::wstring text;
    for (const CheckRow& row : rows) text += row.state + L'\t' + row.name + L'\t' + row.detail + L"\r\n";
    return text;
}

}  // namespace quendra::restore

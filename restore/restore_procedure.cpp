#include "restore/restore_procedure.h"

#include <algorithm>

#include "restore/cleanup.h"
#include "restore/join.h"
#include "restore/partial_restore.h"
#include "restore/restore_res.h"
#include "restore/set_repair.h"
#include "restore/text_files.h"
#include "shared/failure_text.h"
#include "shared/files.h"
#include "shared/path_text.h"
#include "shared/resource_text.h"
#include "shared/set_rules.h"

namespace quendra::restore {

namespace {

constexpr int64_t kFreeSpaceReserve = 1024;

std::wstring ProgramCaption() {
    return ResourceText(GetModuleHandleW(nullptr), IDS_RESTORE_CAPTION);
}

int PlainBox(HWND owner, const wchar_t* text, UINT type) {
    return MessageBoxW(owner, text, ProgramCaption().c_str(), type);
}

// Steps 1 to 3: false when the run ends at once, without a closing record.
bool Prepare(RestoreJob& job, HWND owner, RestoreLog& log) {
    if (!IsUsableFolder(job.outputFolder)) {
        if (job.showMessages &&
            PlainBox(owner, L"指定のフォルダを作成しますか？", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            return false;
        }
        if (!CreateFolderPath(job.outputFolder)) return false;
    }
    RemoveLeftoverPartial(job.restorePath);
    // The old file is replaced only by a whole restore file, so that a damaged set or a killed run
    // leaves the user with the old one rather than with neither.
    if (PathExists(job.restorePath) && RestoreMessage(owner, L"既に同一ファイルが存在します。削除して続けますか？",
                                                      MB_OKCANCEL | MB_ICONSTOP) != IDOK) {
        return false;
    }
    if (job.writeLog) {
        // Without messages there is nobody to tell; the restore then goes on without its log.
        if (!log.Create(job.logPath) && job.showMessages) {
            PlainBox(owner, L"ログファイルの作成に失敗しました", MB_OK | MB_ICONERROR);
            return false;
        }
        log.Record(L"復元開始", LocalTimeText());
        log.Record(L"復元ﾌｧｲﾙ", job.restorePath);
        log.Record(L"出力ﾌｫﾙﾀﾞ", job.outputFolder);
    }
    return true;
}

class Checks {
public:
    Checks(RestoreJob& job, HWND owner, RestoreLog& log, std::vector<FileEntry>& pieces,
           std::vector<InfoEntry>& infoEntries, DigestMatch& digests)
        : job_(job), owner_(owner), log_(log), pieces_(pieces), infoEntries_(infoEntries), digests_(digests) {}

    // Steps 4 to 9, then that no split file is missing and that the split files hold the size;
    // false at the first failure (which is logged).
    bool Run() {
        return Password() && Pieces() && Size() && FreeSpace() && Format() && InfoFile() && DigestList() &&
               NoPieceMissing() && StoredSizeFits();
    }

private:
    bool Fail(const std::wstring& record) {
        log_.Record(L"ｴﾗｰ", record);
        return false;
    }

    void Message(const std::wstring& text) {
        if (job_.showMessages) RestoreMessage(owner_, text, MB_OK | MB_ICONINFORMATION);
    }

    // A side file whose content is at fault: the message ends with "。", its record does not.
    bool ContentFault(const std::wstring& file, const std::wstring& path) {
        const std::wstring text = file + L"[" + path + L"]の内容に不備があります";
        Message(text + L"。");
        return Fail(text);
    }

    bool PasswordMismatch() {
        Message(L"パスワードが一致しません");
        return Fail(L"パスワードが一致しません");
    }

    bool MissingPiece(int64_t number) {
        const std::wstring path = PieceFileName(job_.programFolder, job_.setName, static_cast<int32_t>(number));
        Message(L"分割ファイル[" + path + L"]が存在しません");
        return Fail(L"分割ファイルが存在しません");
    }

    std::vector<int64_t> PieceNumbers() const {
        std::vector<int64_t> numbers;
        for (const FileEntry& piece : pieces_)
            numbers.push_back(PieceNumber(LastComponent(piece.path), job_.setName));
        return numbers;
    }

    bool Password() {
        job_.encrypted = false;
        const std::optional<std::wstring> checkText = ReadPasswordFile(job_);
        if (!checkText) {
            // A password file that is there but cannot be read must not let the encrypted data
            // through as the restore file.
            return !PathExists(job_.passwordPath) || PasswordMismatch();
        }
        // Without a sound kind and size the data cannot be decrypted or cut at its end; joined
        // anyway, it gives a wrong file or none, and -r would then delete the set.
        if (!job_.passwordFileSound) return ContentFault(L"パスワードファイル", job_.passwordPath);
        if (!KeyTextFitsCheck(job_.password)) return PasswordMismatch();
        if (checkText->compare(0, job_.setName.size(), job_.setName) != 0 ||
            checkText->size() < job_.setName.size()) {
            return PasswordMismatch();
        }
        log_.Record(L"ﾊﾟｽﾜｰﾄﾞ", L"一致");
        job_.encrypted = true;
        return true;
    }

    bool Pieces() {
        if (!FindPieces(job_, pieces_)) return Fail(L"復元ファイルが存在しません");
        log_.Record(L"復元ﾌｧｲﾙ数", std::to_wstring(pieces_.size()));
        return true;
    }

    bool Size() {
        if (!job_.encrypted && !SumPieceSizes(pieces_, job_.totalSize)) {
            return Fail(L"復元後ファイルサイズの計算に失敗しました");
        }
        log_.Record(L"復元ｻｲｽﾞ", SizeWithBytesText(job_.totalSize));
        return true;
    }

    // The padding of the end is all that encrypted split files hold beyond the size. Made after the
    // search for missing split files, which names the fault better.
    bool StoredSizeFits() {
        if (!job_.encrypted) return true;
        int64_t stored = 0;
        if (!SumPieceSizes(pieces_, stored)) return Fail(L"復元後ファイルサイズの計算に失敗しました");
        if (StoredBytesHoldSize(stored, job_.totalSize, job_.cipherKind)) return true;
        Message(kStoredSizeMessage);
        return Fail(StoredSizeRecord(stored, job_.totalSize));
    }

    bool FreeSpace() {
        if (!job_.checkFreeSpace) return true;
        job_.freeBytes = VolumeFreeBytes(job_.outputFolder, false);
        if (job_.freeBytes < 0 || job_.freeBytes - kFreeSpaceReserve < job_.totalSize) {
            Message(L"復元先の空き容量が足りません");
            return Fail(L"復元先空き容量が不足しています [" + std::to_wstring(job_.freeBytes) + L"]");
        }
        log_.Record(L"空き容量", SizeWithBytesText(job_.freeBytes));
        return true;
    }

    bool Format() {
        if (!CheckFormat(job_, owner_, job_.showMessages)) {
            const std::wstring drive = DrivePart(job_.outputFolder);
            const bool remote = drive.empty() ? IsNetworkPath(job_.outputFolder)
                                              : IsRemoteDrive(drive + L"\\") || IsNetworkPath(drive + L"\\");
            if (!remote) return Fail(L"４ＧＢ以上のファイルを作成することができません");
        }
        log_.Record(L"ﾌｫｰﾏｯﾄ", job_.fileSystemName);
        return true;
    }

    bool InfoFile() {
        if (!job_.checkSums || job_.infoState != 1 || !PathExists(job_.infoPath)) return true;
        switch (ReadInfoFile(job_, &infoEntries_)) {
            case InfoFileResult::Unreadable:
                Message(L"検査情報ファイル[" + job_.infoPath + L"]の読み込みに失敗しました");
                return Fail(L"検査情報ファイル[" + job_.infoPath + L"]の読み込みに失敗しました");
            case InfoFileResult::Invalid:
                return InfoContentFault();
            case InfoFileResult::Valid:
                break;
        }
        // An information file that lists none or only some of the split files would let the others
        // through unchecked.
        const InfoMatch match = MatchInfoToPieces(infoEntries_, PieceNumbers());
        if (match.ContentFault()) return InfoContentFault();
        log_.Record(L"情報ﾌｧｲﾙ", L"正常 [" + job_.infoPath + L"]");
        if (match.mismatch == InfoMismatch::MissingPiece) return MissingPiece(match.missingNumber);
        return true;
    }

    // NAME.sha256 names every split file of the set: one gone is caught without the information
    // file, the last one too; the digests are checked while joining.
    bool DigestList() {
        if (!PathExists(job_.digestListPath)) return true;
        std::optional<DigestMatch> match = ReadDigestList(job_, pieces_);
        if (!match) {
            Message(L"ハッシュファイル[" + job_.digestListPath + L"]の読み込みに失敗しました");
            return Fail(L"ハッシュファイル[" + job_.digestListPath + L"]の読み込みに失敗しました");
        }
        switch (match->mismatch) {
            case DigestMismatch::ContentFault: return ContentFault(L"ハッシュファイル", job_.digestListPath);
            case DigestMismatch::MissingPiece:
                Message(L"分割ファイル[" + job_.programFolder + match->missingName + L"]が存在しません");
                return Fail(L"分割ファイルが存在しません");
            case DigestMismatch::UnlistedPiece: {
                const std::wstring text = L"分割ファイル[" + pieces_[match->unlistedIndex].path +
                                          L"]がハッシュファイルにありません";
                Message(text);
                return Fail(text);
            }
            case DigestMismatch::None: break;
        }
        log_.Record(L"ﾊｯｼｭﾌｧｲﾙ", L"正常 [" + job_.digestListPath + L"]");
        digests_ = std::move(*match);
        return true;
    }

    bool InfoContentFault() {
        infoEntries_.clear();
        return ContentFault(L"検査情報ファイル", job_.infoPath);
    }

    // A gap in the numbers is a split file that is gone; joining past it would leave a hole.
    bool NoPieceMissing() {
        if (!infoEntries_.empty()) return true;  // matched against the information file already
        const std::vector<int64_t> numbers = PieceNumbers();
        const int64_t missing = FirstMissingPieceNumber(numbers, *std::max_element(numbers.begin(), numbers.end()));
        return missing == 0 || MissingPiece(missing);
    }

    RestoreJob& job_;
    HWND owner_;
    RestoreLog& log_;
    std::vector<FileEntry>& pieces_;
    std::vector<InfoEntry>& infoEntries_;
    DigestMatch& digests_;
};

}  // namespace

bool MayShowWindows(const RestoreJob& job) {
    return job.showProgress || job.showMessages || job.openFolder || PathExists(job.restorePath);
}

int RunRestore(RestoreJob& job, HWND owner) {
    // The dialog may have changed the output folder field by field; the paths follow it.
    SetOutputFolder(job, job.outputFolder);
    RestoreLog log;
    if (!Prepare(job, owner, log)) return 0;

    // The repair comes first: the checks then read the rebuilt files where the set's are damaged.
    SetRepair repair(job);
    bool repairable = false;
    try {
        repairable = repair.Run(owner, log);
    } catch (...) {
        const std::wstring text = CurrentFailureText();
        if (job.showMessages) RestoreMessage(owner, text, MB_OK | MB_ICONINFORMATION);
        log.Record(L"ｴﾗｰ", text);
    }
    if (!repairable) {
        if (job.writeLog) {
            log.Record(L"終了", L"エラー " + LocalTimeText());
            log.Close();
        }
        return 0;
    }

    std::vector<FileEntry> pieces;
    std::vector<InfoEntry> infoEntries;
    DigestMatch digests;
    SplitDataKeys keys;
    const std::wstring partialPath = PartialRestorePath(job.restorePath);
    JoinRun run{job, owner, pieces, infoEntries, log, keys, partialPath, digests};
    run.error = !Checks(job, owner, log, pieces, infoEntries, digests).Run();

    if (job.encrypted) {
        CamelliaRelease();
        BlowfishRelease();
        CamelliaSetKey(keys.camellia, job.password, 256);
        BlowfishSetKey(keys.blowfish, job.password);
    }
    bool restored = false;
    if (!run.error && job.totalSize > 0) {
        try {
            JoinPieces(run);
            if (job.verifyAfter && !run.error && !run.cancelled) {
                VerifyRestore(run);
                // A verification that could not read the file back has not verified it.
                if (!run.error && !run.cancelled && !run.verified) {
                    if (job.showMessages) RestoreMessage(owner, L"ベリファイに失敗しました", MB_OK | MB_ICONINFORMATION);
                    log.Record(L"ｴﾗｰ", L"ベリファイに失敗しました");
                    run.error = true;
                }
            }
        } catch (...) {
            // The join reports its own failures; this one nothing foresaw, and the run fails with it.
            const std::wstring text = CurrentFailureText();
            if (job.showMessages) RestoreMessage(owner, text, MB_OK | MB_ICONINFORMATION);
            log.Record(L"ｴﾗｰ", text);
            run.error = true;
        }
        CloseJoinProgress(run);
        if (!run.error && !run.cancelled) {
            restored = PutPartialInPlace(job.restorePath);
            if (!restored) {
                if (job.showMessages) {
                    RestoreMessage(owner, L"復元ファイルへの書き込みに失敗しました", MB_OK | MB_ICONINFORMATION);
                }
                log.Record(L"ｴﾗｰ", L"復元ファイルへの書き込みに失敗しました");
                run.error = true;
            }
        }
    }
    const bool succeeded = !run.error && !run.cancelled;
    // The set goes only once its restore file stands whole under its name: never after a run that
    // restored nothing.
    // A repaired set is left as it is: the rebuilt files stand in for some of its own.
    job.setDeleted = succeeded && restored && job.deletePieces && !repair.Repaired();
    if (job.setDeleted) DeleteSetFiles(job, pieces);

    if (job.writeLog) {
        const wchar_t* outcome = run.error ? L"エラー " : run.cancelled ? L"中止 " : L"正常 ";
        log.Record(L"終了", outcome + LocalTimeText());
        log.Close();
    }
    if (job.encrypted) {
        CamelliaRelease();
        BlowfishRelease();
    }
    if (!succeeded) {
        DiscardPartial(job.restorePath);
        return 0;
    }
    if (job.openFolder) OpenOutputFolder(job, owner);
    return 1;
}

std::wstring StoredSizeRecord(int64_t storedBytes, int64_t totalSize) {
    return L"分割ファイルの合計サイズが一致しません [分割:" + std::to_wstring(storedBytes) + L" 復元:" +
           std::to_wstring(totalSize) + L"]";
}

}  // namespace quendra::restore

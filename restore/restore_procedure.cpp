#include "restore/restore_procedure.h"

#include "restore/cleanup.h"
#include "restore/join.h"
#include "restore/restore_res.h"
#include "restore/text_files.h"
#include "shared/files.h"
#include "shared/path_text.h"

namespace quendra::restore {

namespace {

constexpr int64_t kFreeSpaceReserve = 1024;

std::wstring ProgramCaption() {
    const wchar_t* text = nullptr;
    const int length =
        LoadStringW(GetModuleHandleW(nullptr), IDS_RESTORE_CAPTION, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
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
    if (PathExists(job.restorePath)) {
        if (RestoreMessage(owner, L"既に同一ファイルが存在します。削除して続けますか？", MB_OKCANCEL | MB_ICONSTOP) !=
            IDOK) {
            return false;
        }
        DeleteFileOrLater(job.restorePath, false, true);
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
           std::vector<InfoEntry>& infoEntries)
        : job_(job), owner_(owner), log_(log), pieces_(pieces), infoEntries_(infoEntries) {}

    // Steps 4 to 9; false at the first failure (which is logged).
    bool Run() { return Password() && Pieces() && Size() && FreeSpace() && Format() && InfoFile(); }

private:
    bool Fail(const std::wstring& record) {
        log_.Record(L"ｴﾗｰ", record);
        return false;
    }

    void Message(const std::wstring& text) {
        if (job_.showMessages) RestoreMessage(owner_, text, MB_OK | MB_ICONINFORMATION);
    }

    bool Password() {
        job_.encrypted = false;
        const std::optional<std::wstring> checkText = ReadPasswordFile(job_);
        if (!checkText) {
            // A password file that is there but cannot be read must not let the encrypted data
            // through as the restore file.
            if (PathExists(job_.passwordPath)) {
                Message(L"パスワードが一致しません");
                return Fail(L"パスワードが一致しません");
            }
            return true;
        }
        if (checkText->compare(0, job_.setName.size(), job_.setName) != 0 ||
            checkText->size() < job_.setName.size()) {
            Message(L"パスワードが一致しません");
            return Fail(L"パスワードが一致しません");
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
                Message(L"検査情報ファイル[" + job_.infoPath + L"]の内容に不備があります。");
                return Fail(L"検査情報ファイル[" + job_.infoPath + L"]の内容に不備があります");
            case InfoFileResult::Valid:
                break;
        }
        log_.Record(L"情報ﾌｧｲﾙ", L"正常 [" + job_.infoPath + L"]");
        return true;
    }

    RestoreJob& job_;
    HWND owner_;
    RestoreLog& log_;
    std::vector<FileEntry>& pieces_;
    std::vector<InfoEntry>& infoEntries_;
};

}  // namespace

int RunRestore(RestoreJob& job, HWND owner) {
    // The dialog may have changed the output folder field by field; the paths follow it.
    SetOutputFolder(job, job.outputFolder);
    RestoreLog log;
    if (!Prepare(job, owner, log)) return 0;

    std::vector<FileEntry> pieces;
    std::vector<InfoEntry> infoEntries;
    SplitDataKeys keys;
    JoinRun run{job, owner, pieces, infoEntries, log, keys};
    run.error = !Checks(job, owner, log, pieces, infoEntries).Run();

    if (job.encrypted) {
        CamelliaRelease();
        BlowfishRelease();
        CamelliaSetKey(keys.camellia, job.password, 256);
        BlowfishSetKey(keys.blowfish, job.password);
    }
    if (!run.error && job.totalSize > 0) {
        JoinPieces(run);
        if (job.verifyAfter && !run.error && !run.cancelled) VerifyRestore(run);
        CloseJoinProgress(run);
    }
    const bool succeeded = !run.error && !run.cancelled;
    if (succeeded && job.deletePieces) DeleteSetFiles(job, pieces);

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
        DeleteFileOrLater(job.restorePath, false, true);
        return 0;
    }
    if (job.openFolder) OpenOutputFolder(job, owner);
    return 1;
}

}  // namespace quendra::restore

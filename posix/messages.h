// Every text the native tools show their user, in Japanese and in English, and the language chosen
// once at start from the user's locale. Arguments go in as {1}, {2}, ... in both languages; the
// compiler holds each call to its entry's count, and a test holds both languages to the same ones.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quendra::posix {

// The choice is between these two only: TextIn picks the Japanese text for Japanese and the
// English one for anything else, so a third language needs a column in MessageText as well as a
// value here.
enum class Language { Japanese, English };

// Japanese for a messages locale whose language is "ja" (ja_JP.UTF-8, ja, ja_JP@...), else English.
Language LanguageOfLocale(std::string_view localeName);
// The language of the user's messages locale: what setlocale(LC_MESSAGES, "") gave (its result,
// passed in), or when that gave no name the first of LC_ALL, LC_MESSAGES, LANG set.
Language UsersLanguage(const char* setLocaleResult);
// Call it before the first Text call. Until then CurrentLanguage gives Japanese, and a string
// already built keeps the language it was built in.
void UseLanguage(Language language);
Language CurrentLanguage();

// The system's text for an errno value in the chosen language: the C library's, or in Japanese where
// the library has no translation (a static build carries none) a text of our own for the common ones.
std::string SystemErrorText(int error);

// Each value is the index of its entry in kMessages, because TextIn looks texts up by position
// without a search. No enumerator may be given an explicit number, and a new one goes in at the
// same place in the enum and in the table; TableInOrder stops the build when an entry's id and
// position differ.
enum class Msg : int {
    TakesNoValue,
    UnknownOption,
    NeedsValue,
    EmptyValue,
    // {1} is the name of the program, which Usage passes in, so the same text can serve both
    // tools.
    SeeHelp,
    Interrupted,
    // Ends in a space and has no line break, as what the user types follows on the same line.
    PasswordPrompt,
    PasswordAgainPrompt,
    // {1} is the path given to --password-file. The set's own password file, the one holding
    // cipher and size, has the PasswordFile entries further down.
    PasswordFileUnreadable,
    PasswordNotRead,
    SetNameUnreadable,
    NoSetGiven,
    OneSetOnly,
    PasswordOptionsTogether,
    CheckWithWriting,
    StandardOutputRefuses,
    // Holds the exit codes and option names as plain words, so both languages must be edited when
    // ExitCode or the options change. It takes no argument and may hold no brace at all:
    // PlaceholderMask would then no longer be 0 and the build would stop.
    RestoreHelp,
    // {1} is the value that was refused. The limits 1 and 65536 and the preset names are literal
    // here and again in SplitHelp, so a change of the range touches four texts.
    SplitSizeRange,
    CipherNames,
    NoSourceGiven,
    PasswordFileNeedsCipher,
    RecoveryRange,
    // Repeats defaults and limits as literal text, such as 1024 MB and 16 password characters.
    // They are plain characters to the compiler, so they have to be kept equal by hand to the
    // values the tool applies.
    SplitHelp,
    TimeLeft,
    PassChecking,
    PassRestoring,
    PassVerifying,
    PassSplitting,
    PieceMissing,
    PieceNotOpened,
    PieceReadFailed,
    // Takes the number of the split file, the size found and the size recorded, in this order.
    // With 2, 1000 and 1048576 the English text reads: split file 2 has the wrong size (1000
    // bytes, restore information: 1048576 bytes).
    PieceSizeDiffers,
    // The order is again number, found, recorded. The checksums should go in as Hex8Text strings,
    // because MessageArgument writes a whole number in decimal: 26 would show as 26 and not as
    // 0000001a.
    PieceChecksumDiffers,
    PieceNumberRepeated,
    PieceNotCipherUnits,
    // {1} is the sum over the split files and {2} the size the password file states; swapping them
    // still compiles, since only the count of arguments is checked.
    PiecesSumMismatch,
    // From here the password file is the one belonging to the set, with a cipher and the restored
    // file's size in it, not the file named with --password-file.
    PasswordFileReadFailed,
    PasswordFileCipherInvalid,
    PasswordFileNoSize,
    PasswordNeeded,
    // {1} is the limit, not the length of the password that was entered.
    PasswordTooLong,
    PasswordWrong,
    PasswordNotUtf8,
    PasswordEmpty,
    PasswordCharacters,
    InfoFileReadFailed,
    InfoFileFault,
    // {1} counts split files and {2} entries, although the English text prints {2} first. With 3
    // and 2 it reads: 2 entries for 3 split files.
    InfoFileCountFault,
    InfoFileWriteFailed,
    DigestListReadFailed,
    DigestListFault,
    PieceNotInDigestList,
    // {1} is the name of the digest list, not a digest; for a single split file there is
    // PieceDigestMismatch, where {1} is that file's number.
    RestoredDigestMismatch,
    PieceDigestMismatch,
    RecoveryFilesFailed,
    RecoveryFilesBeyondFormat,
    CheckedGood,
    // A bare noun rather than a sentence, so it can stand where a file name otherwise would.
    StandardOutput,
    RestoredToStandardOutput,
    Restored,
    DestinationNotMade,
    RestoreFileExists,
    // {1} is the free space and {2} the space needed, both in bytes; DiskSpaceShort is the split
    // side's text and gives no figures.
    RestoreSpaceShort,
    FatLimit,
    RestoreFileNotCreated,
    RestoreFileWriteFailed,
    RestoreFileNotRenamed,
    VerifyFailed,
    VerifyFailedBecause,
    VerifyDifference,
    NotDeleted,
    SplitDone,
    CopiedUnchanged,
    OutputIsSource,
    OutputFolderNotMade,
    SourceMissing,
    SourceNotOpened,
    SourceNotRegular,
    SourceReadFailed,
    SourceChanged,
    FileNameUnreadable,
    DiskSpaceShort,
    NoSplitSize,
    OutputNotCreated,
    OutputWriteFailed,
    WriteFailed,
    RestoreToolMissing,
    RestoreToolCopyFailed,
};

// One row of kMessages. The number of arguments is stored beside the texts so that it can be
// compared both with the placeholders in each language and with the arguments of a call.
struct MessageText {
    // Only TableInOrder reads it; lookups go by position.
    Msg id;
    // How many different placeholders each text has, not how often they occur; from 0 to 9, as a
    // placeholder has one digit.
    int arguments;
    // Both views point at string literals, which live as long as the program, so a view handed out
    // by TextIn stays valid.
    std::string_view japanese;
    std::string_view english;
};

// clang-format off
inline constexpr MessageText kMessages[] = {
    // The command line.
    {Msg::TakesNoValue, 1, "{1} は値をとりません", "{1} takes no value"},
    {Msg::UnknownOption, 1, "不明なオプション: {1}", "unknown option: {1}"},
    {Msg::NeedsValue, 1, "{1} には値が必要です", "{1} needs a value"},
    {Msg::EmptyValue, 1, "{1} の値が空です", "the value of {1} is empty"},
    {Msg::SeeHelp, 1, "{1} --help で使い方を表示します", "Try '{1} --help' for more information."},
    {Msg::Interrupted, 0, "中断しました", "interrupted"},
    {Msg::PasswordPrompt, 0, "パスワード: ", "Password: "},
    {Msg::PasswordAgainPrompt, 0, "パスワード (確認): ", "Password (again): "},
    {Msg::PasswordFileUnreadable, 1, "パスワードファイルを読めません: {1}", "cannot read the password file: {1}"},
    {Msg::PasswordNotRead, 0, "パスワードを読めません (端末がないか、確認と一致しません)",
     "cannot read the password (there is no terminal, or the two entries differ)"},
    {Msg::SetNameUnreadable, 1, "分割セットの名前を読み取れません: {1}", "cannot read the name of the split set: {1}"},
    {Msg::NoSetGiven, 0, "分割セット (SET.001, SET.tcm または SET) を指定してください",
     "name a split set (SET.001, SET.tcm or SET)"},
    {Msg::OneSetOnly, 1, "分割セットは一つだけ指定できます: {1}", "only one split set can be given: {1}"},
    {Msg::PasswordOptionsTogether, 0, "--password と --password-file は同時に指定できません",
     "--password and --password-file cannot be used together"},
    {Msg::CheckWithWriting, 0, "--check は書き込みを伴うオプションと同時に指定できません",
     "--check cannot be used with an option that writes"},
    {Msg::StandardOutputRefuses, 0,
     "-o - (標準出力) には --verify, --delete-set, --force を指定できません "
     "(ベリファイは復元ファイル全体を読み返します)",
     "-o - (standard output) cannot be used with --verify, --delete-set or --force "
     "(the verification reads the whole restored file back)"},
    {Msg::RestoreHelp, 0,
     "使い方: quendra-restore [オプション] SET.001|SET.tcm|SET [-o フォルダ]\n"
     "\n"
     "分割セット (SET.001, SET.002, ..., SET.tcm, SET.pwd) を検査し、元のファイル SET に復元します。\n"
     "暗号化されたセットは復号します。復元ファイルは一時的な名前で書き込まれ、結合が完全に終わって\n"
     "から (--verify のときはベリファイの後で) 正式な名前になります。\n"
     "\n"
     "  -o, --output フォルダ     復元先のフォルダ (既定: 分割セットのフォルダ。なければ作成します)\n"
     "                             - は標準出力: 分割ファイルのチェックサムを先に全部検査してから\n"
     "                             書き出します (--verify は使えません)\n"
     "      --password パスワード  暗号化されたセットのパスワード (他のユーザーから見えることがあります)\n"
     "      --password-file ファイル  ファイルの1行目をパスワードとして読みます (- は標準入力)\n"
     "                             どちらもないとき、暗号化されたセットではパスワードを尋ねます\n"
     "      --verify               復元後、復元ファイルを分割ファイルと照合します\n"
     "      --delete-set           ベリファイに成功した後、分割ファイル・.tcm・.pwd・.sha256・.exe と\n"
     "                             リカバリファイル (.par2) を削除します\n"
     "      --force                既にある復元ファイルを置き換えます\n"
     "      --check                書き込まずに検査だけします "
     "(分割ファイル、サイズ、チェックサム、パスワード)\n"
     "  -q, --quiet                進行状況と結果を表示しません (エラーは表示します)\n"
     "  -h, --help                 この説明を表示します\n"
     "      --version              バージョンを表示します\n"
     "\n"
     "終了コード: 0 成功, 1 その他の失敗 (既存ファイル、読み込みの失敗など), 2 使い方の誤り,\n"
     "            3 分割セットの不備, 4 パスワードの誤り,\n"
     "            5 書き込みの失敗 (空き容量不足、--delete-set の削除の失敗を含む),\n"
     "            130 中断 (Ctrl+C などのシグナル)\n",
     "Usage: quendra-restore [OPTION]... SET.001|SET.tcm|SET [-o FOLDER]\n"
     "\n"
     "Checks a split set (SET.001, SET.002, ..., SET.tcm, SET.pwd) and restores the\n"
     "original file SET, decrypting an encrypted set. The restored file is written\n"
     "under a temporary name and gets its own name only when the join is complete\n"
     "(with --verify, after the verification).\n"
     "\n"
     "  -o, --output FOLDER      folder to restore into (default: the split set's\n"
     "                           folder; made when missing)\n"
     "                           - is standard output: every split file's checksum\n"
     "                           is checked first (--verify cannot be used)\n"
     "      --password PASSWORD  password of an encrypted set (other users may see it)\n"
     "      --password-file FILE read the password from the first line of FILE\n"
     "                           (- is standard input); without either option the\n"
     "                           password of an encrypted set is asked for\n"
     "      --verify             compare the restored file with the split files\n"
     "      --delete-set         after a successful verification, delete the split\n"
     "                           files, .tcm, .pwd, .sha256, .exe and the recovery\n"
     "                           files (.par2)\n"
     "      --force              replace a restored file that is already there\n"
     "      --check              only check, write nothing (split files, sizes,\n"
     "                           checksums, password)\n"
     "  -q, --quiet              show no progress and no result (errors still show)\n"
     "  -h, --help               show this help\n"
     "      --version            show the version\n"
     "\n"
     "Exit status: 0 success, 1 other failure (the file already there, a read\n"
     "             failure, ...), 2 wrong usage, 3 damaged split set, 4 wrong\n"
     "             password, 5 write failure (too little space included, and a\n"
     "             file --delete-set cannot delete: the restored file stands),\n"
     "             130 interrupted (Ctrl+C or another signal)\n"},
    {Msg::SplitSizeRange, 1, "分割サイズは 1 から 65536 (MB) か cd650, cd700, dvd, dvd-dl, fat32 です: {1}",
     "the split size is 1 to 65536 (MB) or one of cd650, cd700, dvd, dvd-dl, fat32: {1}"},
    {Msg::CipherNames, 1, "暗号は auto, blowfish, camellia のどれかです: {1}",
     "the cipher is one of auto, blowfish, camellia: {1}"},
    {Msg::NoSourceGiven, 0, "分割するファイルを指定してください", "name the files to split"},
    {Msg::PasswordFileNeedsCipher, 0, "--password-file には --cipher が必要です", "--password-file needs --cipher"},
    {Msg::RecoveryRange, 1, "リカバリの数は 0 から 99 です: {1}", "the recovery count is 0 to 99: {1}"},
    {Msg::SplitHelp, 0,
     "使い方: quendra-split [オプション] ファイル... [-o フォルダ]\n"
     "\n"
     "ファイルを分割し、Windows の分割ツールと同じ分割セット (ファイル.001, ファイル.002, ...,\n"
     "ファイル.tcm, 暗号化のときファイル.pwd) と復元ツール ファイル.exe、ログ ファイル.log を作ります。\n"
     "失敗したときや中断したときは、作りかけの分割セットを残しません。\n"
     "\n"
     "  -s, --size サイズ          分割サイズ (MB, 1-65536) または cd650, cd700, dvd, dvd-dl, fat32\n"
     "                             (既定: 1024)\n"
     "  -o, --output フォルダ      出力先のフォルダ (既定: 現在のフォルダ。なければ作成します)\n"
     "  -c, --cipher 暗号          auto, blowfish, camellia のどれかで暗号化します\n"
     "      --password-file ファイル  ファイルの1行目をパスワードとして読みます (- は標準入力)\n"
     "                             ないときは端末で尋ねます (16 文字まで)\n"
     "      --restore-tool ファイル  ファイル.exe として写す QuendraJoint.exe\n"
     "                             (既定: quendra-split と同じフォルダのもの)\n"
     "      --no-restore-tool      復元ツールを作りません (暗号化のときは必ず作ります)\n"
     "      --no-verify            分割後のベリファイをしません\n"
     "      --no-info              検査情報ファイル (.tcm) を作りません\n"
     "      --no-log               ログファイルを作りません\n"
     "      --no-copy-small        分割サイズ以下のファイルもそのまま写さずに分割します\n"
     "  -r, --recovery 数          失われても修復できる分割ファイルの数の PAR2 リカバリファイルを作ります\n"
     "                             (ファイル.par2, ファイル.vol0+数.par2。既定: 0 作らない)\n"
     "  -q, --quiet                進行状況と結果を表示しません (エラーは表示します)\n"
     "  -h, --help                 この説明を表示します\n"
     "      --version              バージョンを表示します\n"
     "\n"
     "終了コード: 0 成功, 1 処理ファイルの不備 (ない、読めない、分割中の変更、ベリファイの差異),\n"
     "            2 使い方の誤り, 5 書き込みの失敗 (空き容量不足、復元ツールがないを含む),\n"
     "            130 中断 (Ctrl+C などのシグナル)\n",
     "Usage: quendra-split [OPTION]... FILE... [-o FOLDER]\n"
     "\n"
     "Splits each FILE into the split set the Windows split tool makes (FILE.001,\n"
     "FILE.002, ..., FILE.tcm, and FILE.pwd when encrypted) with the restore tool\n"
     "FILE.exe and the log FILE.log. A split that fails or is interrupted leaves no\n"
     "unfinished set behind.\n"
     "\n"
     "  -s, --size SIZE          split size (MB, 1-65536) or cd650, cd700, dvd,\n"
     "                           dvd-dl, fat32 (default: 1024)\n"
     "  -o, --output FOLDER      folder to write into (default: the current folder;\n"
     "                           made when missing)\n"
     "  -c, --cipher CIPHER      encrypt with auto, blowfish or camellia\n"
     "      --password-file FILE read the password from the first line of FILE\n"
     "                           (- is standard input); without it the password is\n"
     "                           asked for on the terminal (16 characters at most)\n"
     "      --restore-tool FILE  the QuendraJoint.exe to copy as FILE.exe (default:\n"
     "                           the one in quendra-split's folder)\n"
     "      --no-restore-tool    no restore tool (an encrypted set always gets one)\n"
     "      --no-verify          do not verify the split files after splitting\n"
     "      --no-info            make no restore information file (.tcm)\n"
     "      --no-log             make no log file\n"
     "      --no-copy-small      split a file no larger than the split size too,\n"
     "                           instead of copying it unchanged\n"
     "  -r, --recovery COUNT     make PAR2 recovery files that rebuild up to COUNT\n"
     "                           lost files of the set (FILE.par2 and\n"
     "                           FILE.vol0+COUNT.par2; 0-99, default 0: none)\n"
     "  -q, --quiet              show no progress and no result (errors still show)\n"
     "  -h, --help               show this help\n"
     "      --version            show the version\n"
     "\n"
     "Exit status: 0 success, 1 a fault of the source (missing, unreadable, changed\n"
     "             while split, a difference found by the verification), 2 wrong\n"
     "             usage, 5 write failure (too little space and a missing restore\n"
     "             tool included), 130 interrupted (Ctrl+C or another signal)\n"},
    // Progress.
    {Msg::TimeLeft, 1, "残り {1}", "{1} left"},
    {Msg::PassChecking, 0, "検査中", "Checking"},
    {Msg::PassRestoring, 0, "復元中", "Restoring"},
    {Msg::PassVerifying, 0, "ベリファイ中", "Verifying"},
    {Msg::PassSplitting, 0, "分割中", "Splitting"},
    // The split set.
    {Msg::PieceMissing, 0, "分割ファイルが存在しません", "split file missing"},
    {Msg::PieceNotOpened, 1, "分割ファイルが存在しません: {1}", "cannot open the split file: {1}"},
    {Msg::PieceReadFailed, 1, "分割ファイルの読み込みに失敗しました: {1}", "reading the split file failed: {1}"},
    {Msg::PieceSizeDiffers, 3, "{1} 番目の分割ファイルのサイズが一致しません ({2} バイト, 検査情報: {3} バイト)",
     "split file {1} has the wrong size ({2} bytes, restore information: {3} bytes)"},
    {Msg::PieceChecksumDiffers, 3, "{1} 番目の分割ファイルのチェックサムが一致しません ({2}, 検査情報: {3})",
     "split file {1} has the wrong checksum ({2}, restore information: {3})"},
    {Msg::PieceNumberRepeated, 1, "分割ファイルの番号が重複しています ({1})",
     "another split file has the same number ({1})"},
    {Msg::PieceNotCipherUnits, 1, "分割ファイルのサイズが暗号の単位の倍数ではありません ({1} バイト)",
     "the split file's size is not a whole number of cipher blocks ({1} bytes)"},
    {Msg::PiecesSumMismatch, 2,
     "分割ファイルの合計サイズ ({1} バイト) がパスワードファイルのサイズ ({2} バイト) に合いません",
     "the split files' total size ({1} bytes) does not fit the size in the password file ({2} bytes)"},
    {Msg::PasswordFileReadFailed, 1, "パスワードファイルの読み込みに失敗しました: {1}",
     "reading the password file failed: {1}"},
    {Msg::PasswordFileCipherInvalid, 0, "パスワードファイルの暗号の種類が不正です",
     "the password file names no known cipher"},
    {Msg::PasswordFileNoSize, 0, "パスワードファイルに復元ファイルのサイズがありません",
     "the password file does not hold the restored file's size"},
    {Msg::PasswordNeeded, 0, "暗号化されたセットです。パスワードを指定してください (--password, --password-file)",
     "the set is encrypted: give its password (--password, --password-file)"},
    {Msg::PasswordTooLong, 1, "パスワードが長すぎます ({1} 文字まで)", "the password is too long ({1} characters at most)"},
    {Msg::PasswordWrong, 0, "パスワードが一致しません", "wrong password"},
    {Msg::PasswordNotUtf8, 0, "パスワードを UTF-8 として読めません", "the password is not valid UTF-8"},
    {Msg::PasswordEmpty, 0, "パスワードが空です", "the password is empty"},
    {Msg::PasswordCharacters, 0, "パスワードに Windows の分割ツールで使えない文字があります",
     "the password has characters the Windows split tool cannot take"},
    {Msg::InfoFileReadFailed, 1, "検査情報ファイルの読み込みに失敗しました: {1}",
     "reading the restore information file failed: {1}"},
    {Msg::InfoFileFault, 0, "検査情報ファイルの内容に不備があります。", "the restore information file is damaged"},
    {Msg::InfoFileCountFault, 2, "検査情報ファイルの内容に不備があります。 (分割ファイル {1} 個に対して検査情報 {2} 個)",
     "the restore information file is damaged ({2} entries for {1} split files)"},
    {Msg::InfoFileWriteFailed, 1, "検査情報ファイルへの書き込みに失敗しました: {1}",
     "writing the restore information file failed: {1}"},
    {Msg::DigestListReadFailed, 1, "ハッシュファイルの読み込みに失敗しました: {1}", "reading the digest list failed: {1}"},
    {Msg::DigestListFault, 0, "ハッシュファイルの内容に不備があります。", "the digest list is damaged"},
    {Msg::PieceNotInDigestList, 0, "分割ファイルがハッシュファイルにありません", "split file not in the digest list"},
    {Msg::RestoredDigestMismatch, 1, "復元ファイルのハッシュ値がハッシュファイル ({1}) と一致しません",
     "the restored data do not match the digest in {1}"},
    {Msg::PieceDigestMismatch, 1, "{1} 番目の分割ファイルのハッシュ値が一致しません",
     "split file {1} does not match its digest"},
    {Msg::RecoveryFilesFailed, 1, "リカバリファイルの作成に失敗しました: {1}", "making the recovery files failed: {1}"},
    {Msg::RecoveryFilesBeyondFormat, 0, "リカバリファイルの作成に失敗しました", "making the recovery files failed"},
    // Restoring.
    {Msg::CheckedGood, 2, "正常: {1} ({2} 個の分割ファイル)", "OK: {1} ({2} split files)"},
    {Msg::StandardOutput, 0, "標準出力", "standard output"},
    {Msg::RestoredToStandardOutput, 1, "復元しました: 標準出力 ({1} バイト)", "restored to standard output ({1} bytes)"},
    {Msg::Restored, 2, "復元しました: {1} ({2} バイト)", "restored {1} ({2} bytes)"},
    {Msg::DestinationNotMade, 1, "出力先のフォルダを作成できません: {1}", "cannot create the output folder: {1}"},
    {Msg::RestoreFileExists, 0, "既に同一ファイルが存在します (置き換えるには --force)",
     "the file is already there (--force replaces it)"},
    {Msg::RestoreSpaceShort, 2, "復元先の空き容量が足りません (空き {1} バイト, 必要 {2} バイト)",
     "not enough free space to restore into ({1} bytes free, {2} bytes needed)"},
    {Msg::FatLimit, 0, "出力先のドライブが[FAT形式]でフォーマットされているため、4GBを超えるファイルは復元できません",
     "the output drive is formatted FAT, which cannot hold the restored file of more than 4 GB"},
    {Msg::RestoreFileNotCreated, 1, "復元ファイルを作成できません: {1}", "cannot create the restored file: {1}"},
    {Msg::RestoreFileWriteFailed, 1, "復元ファイルへの書き込みに失敗しました: {1}",
     "writing the restored file failed: {1}"},
    {Msg::RestoreFileNotRenamed, 1, "復元ファイルの名前を変更できません: {1}", "cannot rename the restored file: {1}"},
    {Msg::VerifyFailed, 0, "ベリファイに失敗しました", "verification failed"},
    {Msg::VerifyFailedBecause, 1, "ベリファイに失敗しました: {1}", "verification failed: {1}"},
    {Msg::VerifyDifference, 0, "ベリファイ時に差異を発見しました", "the verification found a difference"},
    {Msg::NotDeleted, 1, "削除できません: {1}", "cannot delete: {1}"},
    // Splitting.
    {Msg::SplitDone, 2, "分割しました: {1} ({2} 個の分割ファイル)", "split into {1} ({2} split files)"},
    {Msg::CopiedUnchanged, 1, "分割しました: {1} (そのまま)", "copied unchanged to {1}"},
    {Msg::OutputIsSource, 0, "出力ファイルが処理ファイルそのものです", "the output file is the source file itself"},
    {Msg::OutputFolderNotMade, 1, "出力フォルダを作成できません: {1}", "cannot create the output folder: {1}"},
    {Msg::SourceMissing, 0, "処理ファイルが存在しません", "no such source file"},
    {Msg::SourceNotOpened, 1, "処理ファイルを開けません: {1}", "cannot open the source file: {1}"},
    {Msg::SourceNotRegular, 0, "処理ファイルが通常のファイルではありません", "the source is not a regular file"},
    {Msg::SourceReadFailed, 1, "処理ファイルの読み込みに失敗しました: {1}", "reading the source file failed: {1}"},
    {Msg::SourceChanged, 0, "処理ファイルが分割中に変更されました", "the source file changed while it was being split"},
    {Msg::FileNameUnreadable, 0, "ファイル名を読み取れません", "cannot read the file name"},
    {Msg::DiskSpaceShort, 0, "保存先のディスク空き容量が足りません", "not enough free disk space at the destination"},
    {Msg::NoSplitSize, 0, "分割サイズが指定されていません", "no split size given"},
    {Msg::OutputNotCreated, 1, "出力ファイルを作成できません: {1}", "cannot create the output file: {1}"},
    {Msg::OutputWriteFailed, 1, "出力ファイルへの書き込みに失敗しました: {1}", "writing the output file failed: {1}"},
    {Msg::WriteFailed, 1, "書き込みに失敗しました: {1}", "writing failed: {1}"},
    {Msg::RestoreToolMissing, 0, "復元ツールが存在しません", "the restore tool is missing"},
    {Msg::RestoreToolCopyFailed, 1, "復元ツールの作成に失敗しました: {1}", "making the restore tool failed: {1}"},
};
// clang-format on

// The placeholders of a text, {1} to {9}, as a mask of the numbers met; -1 for a brace that is no
// placeholder.
constexpr int PlaceholderMask(std::string_view text) {
    // Bit n - 1 stands for {n}. A text with {2} and {1}, in either order, gives 2 | 1 = 3; a text
    // without placeholders gives 0.
    int mask = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{' && text[i] != '}') continue;
        // The order of the tests matters: i + 2 is checked against the size before text[i + 1] and
        // text[i + 2] are read. A lone } fails at once, {0} fails on the digit range, and {10}
        // fails because the character after the 1 is 0 and not }.
        if (text[i] == '}' || i + 2 >= text.size() || text[i + 1] < '1' || text[i + 1] > '9' || text[i + 2] != '}')
            return -1;
        // A number used twice sets the same bit again, so a text may repeat an argument.
        mask |= 1 << (text[i + 1] - '1');
        // With the loop's own step this passes all three characters; otherwise the closing brace
        // would be met next and taken for a stray one.
        i += 2;
    }
    return mask;
}

// Both texts use exactly {1} to {arguments}.
constexpr bool PlaceholdersFit(const MessageText& message) {
    // The lowest bits set, one per argument: 3 arguments give 1 << 3 = 8, less 1 is 7, so {1}, {2}
    // and {3} must all occur. Without arguments it is 0. A text with only {1} and {3} has mask 5
    // and is refused.
    const int all = (1 << message.arguments) - 1;
    // The -1 for a malformed text equals no such value, so bad braces fail here too.
    return PlaceholderMask(message.japanese) == all && PlaceholderMask(message.english) == all;
}

// Compares each entry's id with its position, which finds entries swapped, doubled or left out
// between others at compile time.
constexpr bool TableInOrder() {
    for (size_t i = 0; i < std::size(kMessages); ++i)
        if (static_cast<size_t>(kMessages[i].id) != i) return false;
    return true;
}
// TextIn relies on this when it indexes the table; without it a misplaced entry would silently
// show another message's text.
static_assert(TableInOrder(), "kMessages lists every Msg once, in the order of the enum");

// Covers entries that no call uses as well; the check inside TextIn sees only the ids it is
// instantiated with.
constexpr bool EveryEntryFits() {
    for (const MessageText& message : kMessages)
        if (!PlaceholdersFit(message)) return false;
    return true;
}
static_assert(EveryEntryFits(), "both texts of every entry use {1} to {arguments}");

// A value for a placeholder: text or a whole number, nothing else.
class MessageArgument {
public:
    // Not explicit, so a braced list of texts and numbers converts by itself where an
    // initializer_list of MessageArgument is expected. The characters are copied, so the view need
    // not outlive the call.
    MessageArgument(std::string_view text) : text_(text) {}
    MessageArgument(const std::string& text) : text_(text) {}
    // text must not be null: std::string cannot be built from a null pointer.
    MessageArgument(const char* text) : text_(text) {}
    // bool and char are integral too but are kept out, as std::to_string would turn true into 1
    // and 'A' into 65; such a call does not compile. Other integer types pass, uint8_t among them,
    // and print as numbers.
    template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char>) MessageArgument(Number number)
        : text_(std::to_string(number)) {}
    // The reference lasts as long as the argument object; FillPlaceholders appends the text at
    // once and keeps no reference.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Replaces {n} by the n'th argument. It reports no error: a number beyond the list stays in the
// text as written, which TextIn's static_asserts rule out for the table.
std::string FillPlaceholders(std::string_view text, std::initializer_list<MessageArgument> arguments);

// Returns a view of the raw text with its placeholders still in it; the template of the same name
// below fills them.
inline std::string_view TextIn(const MessageText& message, Language language) {
    return language == Language::Japanese ? message.japanese : message.english;
}

// A message in the given language.
template <Msg id, typename... Arguments>
std::string TextIn(Language language, const Arguments&... arguments) {
    // A compile-time reference to the entry, so an id without an entry is a compile error instead
    // of a read past the table.
    constexpr const MessageText& message = kMessages[static_cast<size_t>(id)];
    static_assert(PlaceholdersFit(message), "both texts use {1} to {arguments}, once or more each");
    // A call for Msg::Restored with only a name does not build, as the entry has 2 arguments and
    // the call gives 1. Only the count is held: two arguments in the wrong order build and show
    // swapped.
    static_assert(sizeof...(Arguments) == static_cast<size_t>(message.arguments), "one argument per placeholder");
    // Each argument becomes a MessageArgument that lives until FillPlaceholders has returned. With
    // no arguments the list is empty and the text is copied unchanged.
    return FillPlaceholders(TextIn(message, language), {MessageArgument(arguments)...});
}

// A message in the user's language.
template <Msg id, typename... Arguments>
std::string Text(const Arguments&... arguments) {
    // The language is read at this call, not when the program starts, so UseLanguage takes effect
    // for each text built after it.
    return TextIn<id>(CurrentLanguage(), arguments...);
}

// "%08x" of a checksum.
std::string Hex8Text(uint32_t value);

}  // namespace quendra::posix

#include "posix/options.h"

#include <string_view>

#include "posix/command_line.h"

namespace quendra::posix {

namespace {

constexpr OptionSpec kOptions[] = {
    {"output", 'o', Takes::Value},  {"password", 0, Takes::Value},     {"password-file", 0, Takes::Value},
    {"verify", 0, Takes::Nothing},  {"delete-set", 0, Takes::Nothing}, {"force", 0, Takes::Nothing},
    {"check", 0, Takes::Nothing},   {"quiet", 'q', Takes::Nothing},    {"help", 'h', Takes::Nothing},
    {"version", 0, Takes::Nothing},
};

void Apply(Options& options, const OptionSpec& spec, const std::string& value) {
    const std::string_view name = spec.longName;
    if (name == "output")
        options.outputFolder = value;
    else if (name == "password")
        options.password = value;
    else if (name == "password-file")
        options.passwordFile = value;
    else if (name == "verify")
        options.verify = true;
    else if (name == "delete-set")
        options.deleteSet = options.verify = true;
    else if (name == "force")
        options.force = true;
    else if (name == "check")
        options.check = true;
    else if (name == "quiet")
        options.quiet = true;
    else if (name == "help")
        options.help = true;
    else if (name == "version")
        options.version = true;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    auto fail = [&parsed](std::string text) {
        parsed.error = std::move(text);
        return parsed;
    };
    const CommandLine line = ParseCommandLine(kOptions, arguments);
    if (!line.error.empty()) return fail(line.error);
    for (const GivenOption& given : line.options) Apply(options, *given.spec, given.value);
    const std::vector<std::string>& operands = line.operands;

    if (options.help || options.version) return parsed;
    if (operands.empty()) return fail("分割セット (SET.001, SET.tcm または SET) を指定してください");
    if (operands.size() > 1) return fail("分割セットは一つだけ指定できます: " + operands[1]);
    options.set = operands[0];
    if (options.password && options.passwordFile) return fail("--password と --password-file は同時に指定できません");
    if (options.check && (options.deleteSet || options.force || options.outputFolder))
        return fail("--check は書き込みを伴うオプションと同時に指定できません");
    // The verification reads the whole restored file back, which standard output cannot give.
    if (options.outputFolder == "-" && (options.verify || options.force))
        return fail(
            "-o - (標準出力) には --verify, --delete-set, --force を指定できません "
            "(ベリファイは復元ファイル全体を読み返します)");
    return parsed;
}

std::string UsageText() {
    return "使い方: quendra-restore [オプション] SET.001|SET.tcm|SET [-o フォルダ]\n"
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
           "      --delete-set           ベリファイに成功した後、分割ファイル・.tcm・.pwd・.exe を削除します\n"
           "      --force                既にある復元ファイルを置き換えます\n"
           "      --check                書き込まずに検査だけします "
           "(分割ファイル、サイズ、チェックサム、パスワード)\n"
           "  -q, --quiet                進行状況と結果を表示しません (エラーは表示します)\n"
           "  -h, --help                 この説明を表示します\n"
           "      --version              バージョンを表示します\n"
           "\n"
           "終了コード: 0 成功, 1 その他の失敗 (既存ファイル、読み込みの失敗など), 2 使い方の誤り,\n"
           "            3 分割セットの不備, 4 パスワードの誤り, 5 書き込みの失敗 (空き容量不足を含む),\n"
           "            130 中断 (Ctrl+C などのシグナル)\n";
}

}  // namespace quendra::posix

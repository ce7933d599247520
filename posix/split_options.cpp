#include "posix/split_options.h"

#include <string_view>

#include "posix/command_line.h"

namespace quendra::posix {

namespace {

constexpr int64_t kLargestSplitMB = 65536;

constexpr OptionSpec kOptions[] = {
    {"size", 's', Takes::Value},          {"output", 'o', Takes::Value},     {"cipher", 'c', Takes::Value},
    {"password-file", 0, Takes::Value},   {"restore-tool", 0, Takes::Value}, {"no-restore-tool", 0, Takes::Nothing},
    {"no-verify", 0, Takes::Nothing},     {"no-info", 0, Takes::Nothing},    {"no-log", 0, Takes::Nothing},
    {"no-copy-small", 0, Takes::Nothing}, {"quiet", 'q', Takes::Nothing},    {"help", 'h', Takes::Nothing},
    {"version", 0, Takes::Nothing},
};

struct Preset {
    std::string_view name;
    int64_t megabytes;
};
// The main program's media presets by name.
constexpr Preset kPresets[] = {{"cd650", 650}, {"cd700", 700}, {"dvd", 4482}, {"dvd-dl", 8106}, {"fat32", 4096}};

std::optional<CipherKind> CipherOf(const std::string& text) {
    if (text == "auto") return CipherKind::Auto;
    if (text == "blowfish") return CipherKind::Blowfish;
    if (text == "camellia") return CipherKind::Camellia;
    return std::nullopt;
}

}  // namespace

std::optional<int64_t> SplitSizeMB(const std::string& text) {
    for (const Preset& preset : kPresets)
        if (preset.name == text) return preset.megabytes;
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int64_t value = std::stoll(text);
    if (value < 1 || value > kLargestSplitMB) return std::nullopt;
    return value;
}

ParsedSplitOptions ParseSplitOptions(const std::vector<std::string>& arguments) {
    ParsedSplitOptions parsed;
    SplitOptions& options = parsed.options;
    auto fail = [&parsed](std::string text) {
        parsed.error = std::move(text);
        return parsed;
    };
    const CommandLine line = ParseCommandLine(kOptions, arguments);
    if (!line.error.empty()) return fail(line.error);
    for (const GivenOption& given : line.options) {
        const std::string_view name = given.spec->longName;
        const std::string& value = given.value;
        if (name == "size") {
            const std::optional<int64_t> size = SplitSizeMB(value);
            if (!size)
                return fail("分割サイズは 1 から 65536 (MB) か cd650, cd700, dvd, dvd-dl, fat32 です: " + value);
            options.splitMB = *size;
        } else if (name == "output") {
            options.outputFolder = value;
        } else if (name == "cipher") {
            options.cipher = CipherOf(value);
            if (!options.cipher) return fail("暗号は auto, blowfish, camellia のどれかです: " + value);
        } else if (name == "password-file") {
            options.passwordFile = value;
        } else if (name == "restore-tool") {
            options.restoreTool = value;
        } else if (name == "no-restore-tool") {
            options.restoreToolCopy = false;
        } else if (name == "no-verify") {
            options.verify = false;
        } else if (name == "no-info") {
            options.restoreInfo = false;
        } else if (name == "no-log") {
            options.log = false;
        } else if (name == "no-copy-small") {
            options.copySmall = false;
        } else if (name == "quiet") {
            options.quiet = true;
        } else if (name == "help") {
            options.help = true;
        } else if (name == "version") {
            options.version = true;
        }
    }
    if (options.help || options.version) return parsed;
    if (line.operands.empty()) return fail("分割するファイルを指定してください");
    options.sources = line.operands;
    if (options.passwordFile && !options.cipher) return fail("--password-file には --cipher が必要です");
    return parsed;
}

std::string SplitUsageText() {
    return "使い方: quendra-split [オプション] ファイル... [-o フォルダ]\n"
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
           "  -q, --quiet                進行状況と結果を表示しません (エラーは表示します)\n"
           "  -h, --help                 この説明を表示します\n"
           "      --version              バージョンを表示します\n"
           "\n"
           "終了コード: 0 成功, 1 処理ファイルの不備 (ない、読めない、分割中の変更、ベリファイの差異),\n"
           "            2 使い方の誤り, 5 書き込みの失敗 (空き容量不足、復元ツールがないを含む),\n"
           "            130 中断 (Ctrl+C などのシグナル)\n";
}

}  // namespace quendra::posix

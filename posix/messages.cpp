/*
 * Chooses the language and fills in the message texts. UsersLanguage turns a locale name into a
 * Language, UseLanguage stores it in one atomic, and CurrentLanguage reads it back; until it is
 * stored the value is Japanese. FillPlaceholders puts the arguments into a chosen text, and
 * SystemErrorText supplies Japanese words for common errno values when the C library has none.
 */
#include "posix/messages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quendra::posix {

namespace {

// Chosen once at start, before any other thread runs; Japanese, as the tools spoke before.
std::atomic<Language> chosenLanguage{Language::Japanese};

}  // namespace

Language LanguageOfLocale(std::string_view localeName) {
    if (localeName.substr(0, 2) != "ja") return Language::English;
    const std::string_view rest = localeName.substr(2);
    // The language must end here: ja_JP.UTF-8 leaves _JP.UTF-8 and is Japanese, while jam leaves m
    // and is English.
    return rest.empty() || rest[0] == '_' || rest[0] == '.' || rest[0] == '@' ? Language::Japanese
                                                                              : Language::English;
}

Language UsersLanguage(const char* setLocaleResult) {
    // A null or empty result means the locale gave no name; C is a name and gives English without
    // a look at the environment.
    if (setLocaleResult && *setLocaleResult) return LanguageOfLocale(setLocaleResult);
    // The locale is not on this machine (or, linked statically, the C library names none): the
    // user's choice still tells the language.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return LanguageOfLocale(value);
    return Language::English;
}

void UseLanguage(Language language) {
    chosenLanguage = language;
}

namespace {

struct ErrorText {
    int error;
    const char* japanese;
};
constexpr ErrorText kErrorTexts[] = {
    {ENOENT, "そのようなファイルやディレクトリはありません"},
    {EACCES, "許可がありません"},
    {EPERM, "操作は許可されていません"},
    {ENOSPC, "デバイスに空き領域がありません"},
    {EDQUOT, "ディスク使用量の制限を超えました"},
    {EROFS, "読み込み専用のファイルシステムです"},
    {EIO, "入出力エラーです"},
    {EEXIST, "ファイルが存在します"},
    {ENOTDIR, "ディレクトリではありません"},
    {EISDIR, "ディレクトリです"},
    {ENOMEM, "メモリを確保できません"},
    {EMFILE, "開いているファイルが多すぎます"},
    {ENFILE, "システムで開いているファイルが多すぎます"},
    {EBUSY, "デバイスまたはリソースが使用中です"},
    {EXDEV, "別のデバイスへのリンクはできません"},
    {EFBIG, "ファイルが大きすぎます"},
    {ENAMETOOLONG, "ファイル名が長すぎます"},
    {ELOOP, "シンボリックリンクの階層が多すぎます"},
    {EINVAL, "引数が無効です"},
    {ENXIO, "そのようなデバイスやアドレスはありません"},
    {ENODEV, "そのようなデバイスはありません"},
    {ETXTBSY, "テキストファイルが使用中です"},
    {EAGAIN, "リソースが一時的に利用できません"},
    {EINTR, "システムコールが割り込まれました"},
    {EPIPE, "パイプが切断されました"},
    {EOPNOTSUPP, "サポートされていない操作です"},
};

bool Ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string SystemErrorText(int error) {
    // Copied at once, since a later strerror call may overwrite the library's buffer.
    const std::string library = std::strerror(error);
    // A text with non-ASCII bytes is taken as already translated by the library and kept.
    if (CurrentLanguage() != Language::Japanese || !Ascii(library)) return library;
    for (const ErrorText& text : kErrorTexts)
        if (text.error == error) return text.japanese;
    return library;
}

Language CurrentLanguage() {
    return chosenLanguage;
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<MessageArgument> arguments) {
    std::string out;
    out.reserve(text.size() + 64);
    for (size_t i = 0; i < text.size(); ++i) {
        // 0 means no placeholder here. A character below '0' wraps to a huge number and fails the
        // upper bound, so it is copied as it stands, as {0} and {x} are.
        const size_t number =
            i + 2 < text.size() && text[i] == '{' && text[i + 2] == '}' ? static_cast<size_t>(text[i + 1] - '0') : 0;
        if (number >= 1 && number <= arguments.size()) {
            // The inserted text is not scanned again, so a file name containing {1} comes out as
            // it is.
            out += arguments.begin()[number - 1].Text();
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Hex8Text(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

}  // namespace quendra::posix

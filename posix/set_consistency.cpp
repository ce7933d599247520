#include "posix/set_consistency.h"

#include <cinttypes>
#include <cstdio>

namespace quendra::posix {

namespace {

std::string PiecePath(const SetLocation& set, int64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, ".%03" PRId64, number);
    return set.folder + set.nameBytes + text;
}

int64_t UnitOf(CipherKind kind) {
    switch (kind) {
        case CipherKind::Blowfish:
            return kBlowfishBlock;
        case CipherKind::Camellia:
            return kCamelliaBlock;
        default:
            return kAutoChunk;
    }
}

}  // namespace

std::optional<SetFault> CheckPasswordFile(const std::string& path, const PasswordFileContent& content) {
    const int kind = static_cast<int>(content.kind);
    if (kind < 0 || kind > 2)
        return SetFault{path, "パスワードファイルの暗号の種類が不正です (" + std::to_string(kind) + ")"};
    if (content.totalSize <= 0) return SetFault{path, "パスワードファイルに復元ファイルのサイズがありません"};
    return std::nullopt;
}

std::optional<SetFault> CheckSetConsistency(const SetLocation& set, const std::vector<PieceFile>& pieces,
                                            const std::optional<std::vector<InfoEntry>>& info,
                                            const std::optional<PasswordFileContent>& passwordFile) {
    int64_t expected = 1;
    for (const PieceFile& piece : pieces) {
        if (piece.number < expected)
            return SetFault{piece.path, "分割ファイルの番号が重複しています (" + PiecePath(set, piece.number) + ")"};
        if (piece.number > expected) return SetFault{PiecePath(set, expected), "分割ファイルが存在しません"};
        ++expected;
    }
    if (info) {
        if (info->size() > pieces.size()) return SetFault{PiecePath(set, expected), "分割ファイルが存在しません"};
        if (info->size() < pieces.size())
            return SetFault{set.InfoPath(), "検査情報ファイルの内容に不備があります。 (分割ファイル " +
                                                std::to_string(pieces.size()) + " 個に対して検査情報 " +
                                                std::to_string(info->size()) + " 個)"};
    }
    if (passwordFile) {
        const int64_t unit = UnitOf(passwordFile->kind);
        int64_t stored = 0;
        for (const PieceFile& piece : pieces) {
            if (piece.size % unit != 0)
                return SetFault{piece.path, "分割ファイルのサイズが暗号の単位の倍数ではありません (" +
                                                std::to_string(piece.size) + " バイト)"};
            stored += piece.size;
        }
        if (stored < passwordFile->totalSize || stored - passwordFile->totalSize >= unit)
            return SetFault{pieces.back().path, "分割ファイルの合計サイズ (" + std::to_string(stored) +
                                                    " バイト) がパスワードファイルのサイズ (" +
                                                    std::to_string(passwordFile->totalSize) +
                                                    " バイト) に合いません"};
    }
    return std::nullopt;
}

}  // namespace quendra::posix

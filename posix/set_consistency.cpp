#include "posix/set_consistency.h"

#include <cinttypes>
#include <cstdio>

#include "shared/set_rules.h"

namespace quendra::posix {

namespace {

std::string PiecePath(const SetLocation& set, int64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, ".%03" PRId64, number);
    return set.folder + set.nameBytes + text;
}

const char kInfoFault[] = "検査情報ファイルの内容に不備があります。";

}  // namespace

std::optional<SetFault> CheckPasswordFile(const std::string& path, std::string_view bytes) {
    const PasswordFileFacts facts = ReadPasswordFileFacts(bytes);
    if (!facts.kind) return SetFault{path, "パスワードファイルの暗号の種類が不正です"};
    if (!facts.totalSize) return SetFault{path, "パスワードファイルに復元ファイルのサイズがありません"};
    return std::nullopt;
}

std::optional<SetFault> CheckSetConsistency(const SetLocation& set, const std::vector<PieceFile>& pieces,
                                            const std::optional<std::vector<InfoEntry>>& info,
                                            std::optional<CipherKind> kind, int64_t totalSize) {
    std::vector<int64_t> numbers;
    for (const PieceFile& piece : pieces) numbers.push_back(piece.number);
    if (info) {
        const InfoMatch match = MatchInfoToPieces(*info, numbers);
        if (match.ContentFault()) {
            return SetFault{set.InfoPath(), kInfoFault + std::string(" (分割ファイル ") +
                                                std::to_string(pieces.size()) + " 個に対して検査情報 " +
                                                std::to_string(info->size()) + " 個)"};
        }
        if (!match.Fits()) return SetFault{PiecePath(set, match.missingNumber), "分割ファイルが存在しません"};
    } else if (const int64_t missing = FirstMissingPieceNumber(numbers, numbers.back())) {
        return SetFault{PiecePath(set, missing), "分割ファイルが存在しません"};
    }
    // Two files of one number (NAME.1 beside NAME.001) would both be joined.
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].number == pieces[i - 1].number)
            return SetFault{pieces[i].path, "分割ファイルの番号が重複しています (" + pieces[i - 1].path + ")"};
    }
    if (kind) {
        const int64_t unit = CipherUnitBytes(*kind);
        int64_t stored = 0;
        for (const PieceFile& piece : pieces) {
            // Encrypted data is stored in whole units: a piece cut inside one cannot be decrypted
            // from there on, even when the sum of the sizes still fits.
            if (piece.size % unit != 0) {
                return SetFault{piece.path, "分割ファイルのサイズが暗号の単位の倍数ではありません (" +
                                                std::to_string(piece.size) + " バイト)"};
            }
            stored += piece.size;
        }
        if (!StoredBytesHoldSize(stored, totalSize, *kind)) {
            return SetFault{pieces.back().path, "分割ファイルの合計サイズ (" + std::to_string(stored) +
                                                    " バイト) がパスワードファイルのサイズ (" +
                                                    std::to_string(totalSize) + " バイト) に合いません"};
        }
    }
    return std::nullopt;
}

}  // namespace quendra::posix

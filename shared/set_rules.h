// Whether a split set's side files (NAME.tcm, NAME.pwd) fit the split files that are present: the
// rules a restore applies before it writes anything. Pure functions over what the caller has read
// and found; no file is opened here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/cipher.h"
#include "shared/split_set.h"

namespace quendra {

// A restore is written under this name beside the restore file and put in place only when whole, so
// no partial file ever stands under the real name. A leftover of a killed run is removed by the next.
// The file name is cut in front of the suffix where it would pass the 255 characters of a name.
inline constexpr std::wstring_view kPartialRestoreSuffix = L".restoring.tmp";
std::wstring PartialRestorePath(const std::wstring& restorePath);

// Passwords the Windows tools make have at most 16 characters. The password file's check text
// covers only the first 32 bytes of a key text (Camellia's 256-bit key) while the Blowfish key takes
// all of it, so a longer key text could pass the check and still decrypt to garbage; a zero byte
// would end the key text on Windows but not here. A key text is tried only when it fits the check.
inline constexpr size_t kPasswordCharsMax = 16;
inline constexpr size_t kCheckedKeyTextBytes = 32;
bool KeyTextFitsCheck(std::string_view keyText);

// A FAT volume holds no file larger than this, so a restore of more bytes must go elsewhere.
inline constexpr int64_t kFatFileLimit = 4294967295LL;

// The whole units encrypted data is stored in: 16 bytes Camellia, 8 Blowfish, 1024 Auto.
int32_t CipherUnitBytes(CipherKind kind);

// NAME.pwd's first and third lines read as the runner writes them. A line that is not wholly a
// decimal number (spaces around it aside), a kind outside 0-2 and a size of 0 or less are faults:
// a password file without a sound size cannot tell where the data ends.
struct PasswordFileFacts {
    std::optional<CipherKind> kind;
    std::optional<int64_t> totalSize;
    bool Sound() const { return kind.has_value() && totalSize.has_value(); }
};
PasswordFileFacts ReadPasswordFileFacts(std::string_view bytes);

// Encrypted data of totalSize bytes is padded once, at its end, to a whole unit: the stored bytes of
// all split files together are at least the size and exceed it by less than one unit.
bool StoredBytesHoldSize(int64_t storedBytes, int64_t totalSize, CipherKind kind);

// The first number of 1..last that none of the split files carries; 0 when none is missing.
int64_t FirstMissingPieceNumber(const std::vector<int64_t>& pieceNumbers, int64_t last);

// NAME.tcm's entries (a content its own parser took as valid) against the numbers of the split files
// present, in joining order.
enum class InfoMismatch {
    None,
    NoEntries,     // the file lists no split file at all
    MorePieces,    // split files present that the file does not list: they would go unchecked
    MissingPiece,  // a listed split file is not there (missingNumber)
};
struct InfoMatch {
    InfoMismatch mismatch = InfoMismatch::None;
    int64_t missingNumber = 0;
    bool Fits() const { return mismatch == InfoMismatch::None; }
    // The information file itself is at fault (rather than a split file being gone).
    bool ContentFault() const { return mismatch == InfoMismatch::NoEntries || mismatch == InfoMismatch::MorePieces; }
};
InfoMatch MatchInfoToPieces(const std::vector<InfoEntry>& entries, const std::vector<int64_t>& pieceNumbers);

}  // namespace quendra

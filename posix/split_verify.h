// The verification of a finished set: every piece read back and compared with its share of the
// source, decrypted first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "posix/run_report.h"
#include "posix/split_pieces.h"
#include "posix/split_step.h"
#include "shared/cipher.h"
#include "shared/parallel_cipher.h"

namespace quendra::posix {

// Ends the report's pass before its own and after it; matched(path) follows each piece that matches.
std::optional<Fault> VerifyPieces(const PieceSource& source, SplitDataCipher& cipher, SplitDataKeys& keys,
                                  const std::vector<std::string>& pieces, int64_t splitSize, int64_t sourceSize,
                                  RunReport& report, const std::function<void(const std::string&)>& matched);

}  // namespace quendra::posix

// The side files of a set held against the split files present, before any data is read: the
// shared set rules, told as messages that name the file at fault.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "posix/set_files.h"
#include "shared/split_set.h"

namespace quendra::posix {

struct SetFault {
    std::string file;  // the file the fault is about
    std::string text;
};

// The password file's own values: a known cipher kind and a size.
std::optional<SetFault> CheckPasswordFile(const std::string& path, std::string_view bytes);

// No split file missing or repeated, the restore information file's entries for exactly the split
// files present, and for an encrypted set (kind given) stored sizes of whole cipher units that hold
// the stated size.
std::optional<SetFault> CheckSetConsistency(const SetLocation& set, const std::vector<PieceFile>& pieces,
                                            const std::optional<std::vector<InfoEntry>>& info,
                                            std::optional<CipherKind> kind, int64_t totalSize);

}  // namespace quendra::posix

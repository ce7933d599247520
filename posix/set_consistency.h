// The side files of a set held against the split files present, before any data is read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "posix/set_files.h"
#include "shared/split_set.h"

namespace quendra::posix {

struct SetFault {
    std::string file;  // the file the fault is about
    std::string text;
};

// The password file's own values: a known cipher kind and a size.
std::optional<SetFault> CheckPasswordFile(const std::string& path, const PasswordFileContent& content);

// Numbers 1..n without a gap or a repeat, as many restore information entries as split files, and
// for an encrypted set stored sizes of whole cipher units that hold the stated size.
std::optional<SetFault> CheckSetConsistency(const SetLocation& set, const std::vector<PieceFile>& pieces,
                                            const std::optional<std::vector<InfoEntry>>& info,
                                            const std::optional<PasswordFileContent>& passwordFile);

}  // namespace quendra::posix

// PAR2 recovery files beside a set made here, the same files the split runner's -x makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendra::posix {

struct RecoveryInput {
    std::string path;  // on disk
    std::string name;  // as the recovery files carry it: UTF-8, without folder
};

struct RecoveryOutcome {
    bool made = false;
    int error = 0;                   // errno of the first failure; 0 when the set is beyond the format
    std::vector<std::string> paths;  // the files it created, made or not
};

// files: what a restore reads (pieces, NAME.tcm, NAME.pwd, NAME.sha256); base: the folder and NAME as
// they stand on disk; setName: NAME in UTF-8; pieces: how many of the files may be lost.
RecoveryOutcome WriteRecoveryFiles(const std::vector<RecoveryInput>& files, const std::string& base,
                                   const std::string& setName, uint32_t pieces);

}  // namespace quendra::posix

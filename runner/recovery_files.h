// PAR2 recovery files beside a finished split set (-x N): NAME.par2 and NAME.vol0+N.par2, covering
// the split files and the side files, so that any N of them can be rebuilt by a PAR2 tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendra::runner {

// files: the full paths of the set's files to protect, in their order. *written receives the paths
// of the recovery files as they are created; false with the system's text in *error.
bool WriteRecoveryFiles(const std::wstring& folder, const std::wstring& setName, const std::vector<std::wstring>& files,
                        std::int32_t pieces, std::vector<std::wstring>* written, std::wstring* error);

}  // namespace quendra::runner

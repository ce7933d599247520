// A link-time seam of quendra-split: the program links split_seam.cpp (nothing happens), the test
// program tests/split_seam_hold.cpp, which stops the run once its first output is written, so that
// a test can change the source or interrupt the run at that point.
#pragma once

#include <cstddef>

namespace quendra::posix {

// Called after output number (1-based) of a source has been written.
void AfterOutputWritten(size_t number);

}  // namespace quendra::posix

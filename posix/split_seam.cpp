/*
 * Supplies the hook that lets the run go straight on.
 */
#include "posix/split_seam.h"

namespace quendra::posix {

void AfterOutputWritten(size_t) {}

}  // namespace quendra::posix

// quendra-split for tests: it stops itself (SIGSTOP) once the first output of a source is written.
#include <signal.h>

#include "posix/split_seam.h"

namespace quendra::posix {

void AfterOutputWritten(size_t number) {
    if (number == 1) raise(SIGSTOP);
}

}  // namespace quendra::posix

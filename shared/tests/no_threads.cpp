// Linked into test builds of the programs in place of the system's thread start: a system that
// starts no thread at all, so that every worker's start fails as the run meets it.
#include "shared/thread_start.h"

namespace quendra {

bool StartThread(std::thread&, std::function<void()>) { return false; }

}  // namespace quendra

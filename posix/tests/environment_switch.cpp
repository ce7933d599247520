// The test build's answer: the switch from the environment.
#include <cstdlib>

#include "posix/test_switch.h"

namespace quendra::posix {

int HoldAfterPieceSwitch() {
    const char* hold = std::getenv("QUENDRA_TEST_HOLD_AFTER_PIECE");
    return hold ? std::atoi(hold) : 0;
}

}  // namespace quendra::posix

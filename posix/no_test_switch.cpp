// The shipped program's answer: no test switch is ever set.
#include "posix/test_switch.h"

namespace quendra::posix {

int HoldAfterPieceSwitch() { return 0; }

}  // namespace quendra::posix

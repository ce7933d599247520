// The shipped programs' answer: no test switch is ever set.
#include "shared/test_switches.h"

namespace quendra {

std::wstring TestSwitchText(TestSwitch) { return {}; }

}  // namespace quendra

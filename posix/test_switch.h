// The one switch that tests of quendra-restore set: hold the restore (SIGSTOP) after the given split
// file. quendra-restore links no_test_switch.cpp, which never finds it; its test build
// (tests/quendra-restore of the native build folder) links tests/environment_switch.cpp.
#pragma once

namespace quendra::posix {

// The number of the split file after which the restore stops itself; 0 for none.
int HoldAfterPieceSwitch();

}  // namespace quendra::posix

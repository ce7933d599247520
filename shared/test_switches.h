// The switches that tests of the real programs set. Every program links exactly one definition of
// TestSwitchText: the shipped programs that of no_test_switches.cpp, which never finds one, their
// test builds in build/tests/ that of tests/environment_switches.cpp, which reads the environment.
// Nothing read at run time can turn a switch on in a shipped program, and no switch's name is in it.
#pragma once

#include <string>

namespace quendra {

enum class TestSwitch {
    // "D:=FAT32;E:=exFAT": the file system a drive is taken to have (see QueryVolumeFileSystem).
    VolumeFileSystems,
    // Any text: every progress window opens paused, as if its pause button had been pressed at once.
    ProgressPaused,
    // Any text: every verification pauses as its first worker starts.
    PauseVerification,
};

// The switch's text; empty when it is not set.
std::wstring TestSwitchText(TestSwitch which);

inline bool TestSwitchSet(TestSwitch which) { return !TestSwitchText(which).empty(); }

}  // namespace quendra

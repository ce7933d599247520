// The main program's progress window (dialog 110), which the computer-stop countdown and the file
// moves of watch mode take turns to show.
#pragma once

#include "shared/progress_window.h"

namespace quendra {

const ProgressLayout& MainProgressLayout();

}  // namespace quendra

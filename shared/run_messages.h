// Thread messages of a running split runner's main thread, and the answer it sends back to the
// main program's window. Both programs use these numbers.
#pragma once

#include <windows.h>

namespace quendra {

constexpr UINT kMsgMoveDialog = 32964;     // left, top: move the progress window
constexpr UINT kMsgQueryPosition = 32965;  // window to answer with kMsgPositionReply
constexpr UINT kMsgPositionReply = 32966;  // left, top of the progress window
constexpr UINT kMsgCancelRun = 32967;      // watching has stopped: cancel the run

}  // namespace quendra

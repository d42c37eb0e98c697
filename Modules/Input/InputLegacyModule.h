// The legacy input module: one player-loop step, "PreUpdate/SendMouseEvents", that hands the frame's
// mouse events to the managed dispatch (SendMouseEvents.DoSendMouseEvents) while the world plays and
// the build uses mouse events.
#pragma once

#include <cstdint>

void SendMouseEventsPlayerLoopCallback();

// The call the step makes, with the integer argument; the managed dispatch unless a test replaces it
// (null: back to the managed dispatch).
typedef void (*SendMouseEventsDispatch)(int32_t argument);
void SetSendMouseEventsDispatch(SendMouseEventsDispatch dispatch);

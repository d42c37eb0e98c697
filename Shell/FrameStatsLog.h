// The device's statistics of every frame handed to the present callback, one line a frame:
//   frame N: draws D batches B primitives P vertices V setpass S
// so that two runs (two devices, say) can be compared frame by frame.
#pragma once

struct LudexFrameStats;

// Starts the log in a new file; false when the file cannot be made.
bool OpenFrameStatsLog(const char* path);
// Writes the next frame's line when a log is open (any thread).
void WriteFrameStatsLine(const LudexFrameStats* stats);
void CloseFrameStatsLog();

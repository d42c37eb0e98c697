// The frame driver of the shell: the display link calls repaintDisplayLink once per refresh, which
// skips frames while the application is inactive and otherwise runs one engine frame.
#pragma once

// Stops the frames for good (also from inside a frame).
void LudexDestroyDisplayLink();
// The rendering interface the shell chose at launch (0 none).
int LudexSelectedRenderingAPI();
// One engine frame on the main display: device input, then the frame step.
void DriveOneFrame();

// Shell functions the engine calls whose devices this player does not have yet: extra displays'
// buffers, the on-screen keyboard and full-screen video. They answer as a device without them does.
#pragma once

#include "Shell/MotionSensors.h"

// The rendering size of a display: the main screen's pixels.
void LudexGetDisplayRenderingSize(void* display, int* width, int* height);
void LudexDestroyDisplayEngineBuffers();
void LudexShowOnScreenKeyboard();
// No full-screen video plays on this player.
bool LudexIsFullScreenVideoActive();
void LudexResumeFullScreenVideo();

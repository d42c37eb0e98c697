// Shell functions the engine calls whose devices this player does not have yet: the on-screen
// keyboard and full-screen video. They answer as a device without them does.
#pragma once

#include "Shell/DisplayManager.h"
#include "Shell/MotionSensors.h"

void LudexShowOnScreenKeyboard();
// No full-screen video plays on this player.
bool LudexIsFullScreenVideoActive();
void LudexResumeFullScreenVideo();

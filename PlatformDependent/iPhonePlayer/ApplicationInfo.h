// What the engine knows of the application beyond its data: the URL it was last opened with and
// the background behaviour of the player settings.
#pragma once

#include "Runtime/Core/Containers/String.h"

void LudexSetAbsoluteURL(const char* url);
core::string GetAbsoluteURL();
// The player setting that keeps the player running while the application is not active.
bool LudexGetCustomBackgroundBehavior();
// Forgets the URL (tests).
void ResetApplicationInfoForTests();

#include "Shell/ShellStandIns.h"

void LudexShowOnScreenKeyboard() {}

bool LudexIsFullScreenVideoActive()
{
    return false;
}

void LudexResumeFullScreenVideo() {}

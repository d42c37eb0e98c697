#include "Shell/ShellStandIns.h"

#include "Platform/UIKit/View.h"

void LudexGetDisplayRenderingSize(void*, int* width, int* height)
{
    const plat::Screen& screen = plat::MainScreen();
    if (width)
        *width = int(screen.bounds.width * screen.scale);
    if (height)
        *height = int(screen.bounds.height * screen.scale);
}

void LudexDestroyDisplayEngineBuffers() {}
void LudexShowOnScreenKeyboard() {}

bool LudexIsFullScreenVideoActive()
{
    return false;
}

void LudexResumeFullScreenVideo() {}

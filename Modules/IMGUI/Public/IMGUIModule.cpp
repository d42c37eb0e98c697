#include "Modules/IMGUI/Public/IMGUIModule.h"

namespace
{
    IIMGUI* g_IMGUIModule = nullptr;
}

IIMGUI* GetIMGUIModule()
{
    return g_IMGUIModule;
}
void SetIMGUIModule(IIMGUI* module)
{
    g_IMGUIModule = module;
}

#include "Modules/Input/Public/InputModule.h"

namespace
{
    IInput* g_InputModule = nullptr;
}

IInput* GetInputModule()
{
    return g_InputModule;
}

void SetInputModule(IInput* module)
{
    g_InputModule = module;
}

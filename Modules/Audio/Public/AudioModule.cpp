#include "Modules/Audio/Public/AudioModule.h"

namespace
{
    IAudio* g_AudioModule = nullptr;
}

IAudio* GetAudioModule()
{
    return g_AudioModule;
}

void SetAudioModule(IAudio* module)
{
    g_AudioModule = module;
}

#include "Modules/Audio/Public/AudioModule.h"

namespace
{
    // Answers as an absent module: no manager, so audio counts as disabled.
    class NullAudioModule : public IAudio
    {
    };

    NullAudioModule s_NullAudioModule;
    IAudio* g_AudioModule = &s_NullAudioModule;
}

IAudio& GetAudioModule()
{
    return *g_AudioModule;
}

void SetAudioModule(IAudio* module)
{
    g_AudioModule = module != nullptr ? module : &s_NullAudioModule;
}

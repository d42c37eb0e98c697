#include "Modules/Audio/Public/AudioModule.h"

namespace
{
    // Answers as an absent module: no filters, audio not disabled.
    class NullAudioModule : public AudioModule
    {
    public:
        void VideoTexturesOnSceneLoad() override {}
    };

    NullAudioModule s_NullAudioModule;
    AudioModule* g_AudioModule = &s_NullAudioModule;
}

AudioModule& GetAudioModule()
{
    return *g_AudioModule;
}

void SetAudioModule(AudioModule* module)
{
    g_AudioModule = module != nullptr ? module : &s_NullAudioModule;
}

#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    void AudioModuleStatic() {}

    void RegisterAudioModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&AudioModuleStatic);
    }
    StaticModuleRegistration s_AudioModuleRegistration("Audio", &RegisterAudioModule);
}

#include "Modules/Audio/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
    void AudioModuleStatic() {}

    void AudioUpdateHook()
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->Update();
    }

    void CreateAudioManager()
    {
        if (GetAudioManagerPtr())
            return;
        AudioManager* manager = LUDEX_NEW(AudioManager, kMemAudio)();
        SetAudioManager(manager);
        // Mixed on the frame clock: into the file the player asked for, else nowhere.
        manager->StartAudio(GetAudioOutputRequest());
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateUpdateAudio] = &AudioUpdateHook;
    }

    void DestroyAudioManager()
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return;
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateUpdateAudio] = nullptr;
        // Sounds still loading finish through the manager while it is being destroyed.
        LUDEX_DELETE(manager, kMemAudio);
        SetAudioManager(nullptr);
    }

    void RegisterAudioModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&AudioModuleStatic);
        registry.initializeCallbacks.Register(&CreateAudioManager);
        registry.cleanupCallbacks.Register(&DestroyAudioManager);
    }
    StaticModuleRegistration s_AudioModuleRegistration("Audio", &RegisterAudioModule);
}

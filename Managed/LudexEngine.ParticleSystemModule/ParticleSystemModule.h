// "LudexEngine.ParticleSystemModule.dll": the particle system's scripting API. Play, stop and
// clear act on the system and, unless asked otherwise, on the systems below it.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    namespace ParticleSystemModule
    {
        enum class ParticleSystemStopBehavior : int32_t
        {
            StopEmittingAndClear = 0,
            StopEmitting = 1,
        };

        struct ParticleSystem : Component
        {
            bool get_isPlaying();
            bool get_isStopped();
            void Play() { Play(true); }
            void Play(bool withChildren);
            void Stop() { Stop(true, ParticleSystemStopBehavior::StopEmitting); }
            void Stop(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior::StopEmitting); }
            void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior);
            void Clear() { Clear(true); }
            void Clear(bool withChildren);
            // Emits count particles now (none for 0 or less); a stopped system starts without emission of its own.
            void Emit(int32_t count);
        };
    }

    using ParticleSystemModule::ParticleSystem;
    using ParticleSystemModule::ParticleSystemStopBehavior;
}

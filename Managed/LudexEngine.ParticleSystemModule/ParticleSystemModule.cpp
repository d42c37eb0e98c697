// The particle system's scripting API and its declarations.
#include "Managed/LudexEngine.ParticleSystemModule/ParticleSystemModule.h"

using namespace ostrel;

namespace LudexEngine::ParticleSystemModule
{
    namespace
    {
        OSTREL_ICALL(s_Play, "LudexEngine.ParticleSystem::Play(System.Boolean)", void(ParticleSystem*, uint8_t))
        OSTREL_ICALL(s_Stop, "LudexEngine.ParticleSystem::Stop(System.Boolean,LudexEngine.ParticleSystemStopBehavior)",
            void(ParticleSystem*, uint8_t, int32_t))
        OSTREL_ICALL(s_Clear, "LudexEngine.ParticleSystem::Clear(System.Boolean)", void(ParticleSystem*, uint8_t))
        OSTREL_ICALL(s_GetIsPlaying, "LudexEngine.ParticleSystem::get_isPlaying()", bool(ParticleSystem*))
        OSTREL_ICALL(s_GetIsStopped, "LudexEngine.ParticleSystem::get_isStopped()", bool(ParticleSystem*))
        OSTREL_ICALL(s_Emit, "LudexEngine.ParticleSystem::Emit_Internal(System.Int32)", void(ParticleSystem*, int32_t))
    }

    bool ParticleSystem::get_isPlaying()
    {
        return s_GetIsPlaying(this);
    }
    bool ParticleSystem::get_isStopped()
    {
        return s_GetIsStopped(this);
    }
    void ParticleSystem::Play(bool withChildren)
    {
        s_Play(this, withChildren ? 1 : 0);
    }
    void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior)
    {
        s_Stop(this, withChildren ? 1 : 0, int32_t(stopBehavior));
    }
    void ParticleSystem::Clear(bool withChildren)
    {
        s_Clear(this, withChildren ? 1 : 0);
    }
    void ParticleSystem::Emit(int32_t count)
    {
        s_Emit(this, count);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::ParticleSystemModule, "LudexEngine.ParticleSystemModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::ParticleSystemModule::ParticleSystemStopBehavior)
{
    OSTREL_ENUM_VALUES(StopEmittingAndClear, StopEmitting)
}

OSTREL_CLASS(LudexEngine::ParticleSystemModule::ParticleSystem, LudexEngine::Component, Sealed)
{
    OSTREL_METHODS(get_isPlaying, get_isStopped)
    OSTREL_OVERLOAD(Play, void())
    OSTREL_OVERLOAD(Play, void(bool))
    OSTREL_OVERLOAD(Stop, void())
    OSTREL_OVERLOAD(Stop, void(bool))
    OSTREL_OVERLOAD(Stop, void(bool, LudexEngine::ParticleSystemModule::ParticleSystemStopBehavior))
    OSTREL_OVERLOAD(Clear, void())
    OSTREL_OVERLOAD(Clear, void(bool))
    OSTREL_METHODS(Emit)
}
// clang-format on

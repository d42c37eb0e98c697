// The particle system's scripting API and its declarations.
#include "Managed/LudexEngine.ParticleSystemModule/ParticleSystemModule.h"

#include "Managed/InternalCall.h"
#include <cstddef>

using namespace ostrel;

namespace LudexEngine::ParticleSystemModule
{
    namespace
    {
        // The methods below reach the engine only through these functions. Flags go across as 0 or
        // 1, enums as int32_t, and the particle records by address, which is why their layout is
        // pinned by the asserts that follow.
        LUDEX_ICALL_STUB(s_Play, LudexEngine_ParticleSystem, Play)
        LUDEX_ICALL_STUB(s_Stop, LudexEngine_ParticleSystem, Stop)
        LUDEX_ICALL_STUB(s_Clear, LudexEngine_ParticleSystem, Clear)
        LUDEX_ICALL_STUB(s_GetIsPlaying, LudexEngine_ParticleSystem, get_isPlaying)
        LUDEX_ICALL_STUB(s_GetIsStopped, LudexEngine_ParticleSystem, get_isStopped)
        LUDEX_ICALL_STUB(s_Emit, LudexEngine_ParticleSystem, Emit_Internal)
        LUDEX_ICALL_STUB(s_EmitWithParams, LudexEngine_ParticleSystem, Emit_Injected)
        LUDEX_ICALL_STUB(s_EmitOld, LudexEngine_ParticleSystem, EmitOld_Internal)
        LUDEX_ICALL_STUB(s_GetMeshes, LudexEngine_ParticleSystemRenderer, GetMeshes)

        static_assert(sizeof(ParticleSystem::Particle) == 128, "the particle record is 32 words");
        // The particle takes bytes 0 to 127 and the ten flags before this one take 128 to 137, so
        // 138 holds only while each bool is one byte and no flag is added, removed or padded.
        static_assert(offsetof(ParticleSystem::EmitParams, m_ApplyShapeToPosition) == 138, "one byte per flag");

        // Pi divided by 180: 180 degrees times this gives about 3.14159.
        constexpr float kDegreesToRadians = 0.017453292f;
        // The mask for bit 1 of m_Flags, so the value is 2 and not 1.
        constexpr uint32_t kParticleRotation3D = 2;
    }

    void ParticleSystem::Particle::set_rotation3D(Vector3 degrees)
    {
        // Each axis is converted on its own: 90 degrees is stored as about 1.5708.
        m_Rotation = Vector3{degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians,
            degrees.z * kDegreesToRadians};
        // The bit is OR-ed in so that other flags survive. Nothing here clears it again, and a
        // rotation of zero sets it too.
        m_Flags |= kParticleRotation3D;
    }
    void ParticleSystem::Particle::set_angularVelocity3D(Vector3 degrees)
    {
        m_AngularVelocity = Vector3{degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians,
            degrees.z * kDegreesToRadians};
        // A spin about three axes needs the same flag as a three-dimensional rotation, so either
        // setter alone is enough to turn it on.
        m_Flags |= kParticleRotation3D;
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
        // The behaviour travels as its number, 0 or 1, so the enum values must stay as they are.
        // The shorter overloads pass StopEmitting; clearing has to be asked for.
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
    void ParticleSystem::Emit(EmitParams params, int32_t count)
    {
        // params is this call's own copy, so the pointer is good only until the call returns and
        // the caller's record is not touched.
        s_EmitWithParams(this, &params, count);
    }
    void ParticleSystem::Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color)
    {
        // The braces zero the whole record, which matters for the fields no setter below touches,
        // such as the mesh index, the accumulators and the animated velocity.
        Particle particle{};
        particle.set_position(position);
        particle.set_velocity(velocity);
        particle.set_remainingLifetime(lifetime);
        // Both lifetimes get the same value, so the particle starts with its full life remaining.
        particle.set_startLifetime(lifetime);
        particle.set_startSize(size);
        // Not redundant with the zeroed record: the setter also raises the three-dimensional flag,
        // so m_Flags reaches the engine as 2.
        particle.set_rotation3D(Vector3{0.0f, 0.0f, 0.0f});
        particle.set_angularVelocity3D(Vector3{0.0f, 0.0f, 0.0f});
        particle.set_startColor(color);
        particle.set_randomSeed(5);
        s_EmitOld(this, &particle);
    }

    int32_t ParticleSystemRenderer::GetMeshes(Array<Ref<Mesh>>* meshes)
    {
        return s_GetMeshes(this, meshes);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::ParticleSystemModule, "LudexEngine.ParticleSystemModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::ParticleSystemModule::ParticleSystemStopBehavior)
{
    OSTREL_ENUM_VALUES(StopEmittingAndClear, StopEmitting)
}

OSTREL_STRUCT(LudexEngine::ParticleSystemModule::ParticleSystem::Particle)
{
    // The fields are listed in the order the struct declares them; a field added to the struct
    // belongs here and in the size assert as well.
    OSTREL_FIELDS(m_Position, m_Velocity, m_AnimatedVelocity, m_InitialVelocity, m_AxisOfRotation, m_Rotation,
        m_AngularVelocity, m_StartSize, m_StartColor, m_RandomSeed, m_Lifetime, m_StartLifetime, m_MeshIndex,
        m_EmitAccumulator0, m_EmitAccumulator1, m_Flags)
    OSTREL_METHODS(set_position, set_velocity, set_remainingLifetime, set_startLifetime, set_startColor,
        set_randomSeed, set_startSize, set_rotation3D, set_angularVelocity3D)
}

OSTREL_STRUCT(LudexEngine::ParticleSystemModule::ParticleSystem::EmitParams)
{
    OSTREL_FIELDS(m_Particle, m_PositionSet, m_VelocitySet, m_AxisOfRotationSet, m_RotationSet, m_AngularVelocitySet,
        m_StartSizeSet, m_StartColorSet, m_RandomSeedSet, m_StartLifetimeSet, m_MeshIndexSet, m_ApplyShapeToPosition)
}

OSTREL_CLASS(LudexEngine::ParticleSystemModule::ParticleSystem, LudexEngine::Component, Sealed)
{
    // Names with several signatures need one entry per signature, since the name alone would not
    // say which function is meant. A new overload in the header needs its own line here.
    OSTREL_METHODS(get_isPlaying, get_isStopped)
    OSTREL_OVERLOAD(Play, void())
    OSTREL_OVERLOAD(Play, void(bool))
    OSTREL_OVERLOAD(Stop, void())
    OSTREL_OVERLOAD(Stop, void(bool))
    OSTREL_OVERLOAD(Stop, void(bool, LudexEngine::ParticleSystemModule::ParticleSystemStopBehavior))
    OSTREL_OVERLOAD(Clear, void())
    OSTREL_OVERLOAD(Clear, void(bool))
    OSTREL_OVERLOAD(Emit, void(int32_t))
    OSTREL_OVERLOAD(Emit, void(LudexEngine::ParticleSystemModule::ParticleSystem::EmitParams, int32_t))
    OSTREL_OVERLOAD(Emit, void(LudexEngine::Vector3, LudexEngine::Vector3, float, float, LudexEngine::Color32))
}

OSTREL_CLASS(LudexEngine::ParticleSystemModule::ParticleSystemRenderer, LudexEngine::Renderer, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(GetMeshes)
}
// clang-format on

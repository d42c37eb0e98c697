// "LudexEngine.ParticleSystemModule.dll": the particle system's scripting API. Play, stop and
// clear act on the system and, unless asked otherwise, on the systems below it; the renderer hands
// out the meshes of mesh particles.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Mesh.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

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
            // One particle as scripts hand it to the system; the layout is the system's own record.
            struct Particle
            {
                Vector3 m_Position;
                Vector3 m_Velocity;
                Vector3 m_AnimatedVelocity;
                Vector3 m_InitialVelocity;
                Vector3 m_AxisOfRotation;
                Vector3 m_Rotation;
                Vector3 m_AngularVelocity;
                Vector3 m_StartSize;
                Color32 m_StartColor;
                uint32_t m_RandomSeed;
                float m_Lifetime;
                float m_StartLifetime;
                int32_t m_MeshIndex;
                float m_EmitAccumulator0;
                float m_EmitAccumulator1;
                // Bit 1: the rotation is three-dimensional.
                uint32_t m_Flags;

                void set_position(Vector3 value) { m_Position = value; }
                void set_velocity(Vector3 value) { m_Velocity = value; }
                void set_remainingLifetime(float value) { m_Lifetime = value; }
                void set_startLifetime(float value) { m_StartLifetime = value; }
                void set_startColor(Color32 value) { m_StartColor = value; }
                void set_randomSeed(uint32_t value) { m_RandomSeed = value; }
                // One size on all three axes.
                void set_startSize(float value) { m_StartSize = Vector3{value, value, value}; }
                // Degrees in, radians stored.
                void set_rotation3D(Vector3 degrees);
                void set_angularVelocity3D(Vector3 degrees);
            };

            // A particle record and which of its values the caller set (the others come from the
            // system's settings); the last flag places a set position on the shape anyway.
            struct EmitParams
            {
                Particle m_Particle;
                bool m_PositionSet;
                bool m_VelocitySet;
                bool m_AxisOfRotationSet;
                bool m_RotationSet;
                bool m_AngularVelocitySet;
                bool m_StartSizeSet;
                bool m_StartColorSet;
                bool m_RandomSeedSet;
                bool m_StartLifetimeSet;
                bool m_MeshIndexSet;
                bool m_ApplyShapeToPosition;
            };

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
            // Emits count particles with the values params sets.
            void Emit(EmitParams params, int32_t count);
            // Emits one particle of that position, velocity, size, lifetime and colour (seed 5, no rotation).
            void Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color);
        };

        struct ParticleSystemRenderer : Renderer
        {
            void _ctor() {}

            // Writes the renderer's meshes into the array, as many as fit; answers the number written.
            int32_t GetMeshes(ostrel::Array<ostrel::Ref<Mesh>>* meshes);
        };
    }

    using ParticleSystemModule::ParticleSystem;
    using ParticleSystemModule::ParticleSystemRenderer;
    using ParticleSystemModule::ParticleSystemStopBehavior;
}

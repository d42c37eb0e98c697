// Particle shape tests' helpers: fresh particles emitted from a shape, and their positions and velocities.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"

namespace ParticleShapeTests
{
    inline constexpr float kPiF = 3.14159265f;

    // n fresh particles at the origin, moving along +z, white and newborn.
    inline void AddFreshParticles(ParticleSystemParticles& ps, size_t n)
    {
        ParticleBufferContext context;
        context.maxNumParticles = 1 << 22;
        size_t first = 0, added = 0;
        const size_t a = AddParticles(context, ps, n, first, added);
        for (size_t i = a; i < RoundUpToFour(a + added); ++i)
        {
            for (int c = 0; c < 3; ++c)
                ps.position[c].data()[i] = ps.velocity[c].data()[i] = 0.0f;
            ps.velocity[2].data()[i] = 1.0f;
            ps.agePercent.data()[i] = 0.0f;
            ps.invStartLifetime.data()[i] = 1.0f;
            ps.color.data()[i] = 0xFFFFFFFFu;
        }
        CommitAddedParticles(context, ps, a, first, added);
    }

    // Emits n particles from a fresh buffer with an identity emitter and unit shape scale.
    inline void EmitFresh(ShapeModule& shape, ParticleSystemParticles& ps, size_t n, uint32_t batch = 0)
    {
        const size_t first = ps.array_size();
        AddFreshParticles(ps, n);
        const Matrix4x4f identity(Matrix4x4f::IdentityTag{});
        shape.Start(ps, identity, Vector3f(1.0f, 1.0f, 1.0f), ShapeEmitTiming(), first, true,
            batch ? batch : static_cast<uint32_t>(n));
    }

    inline Vector3f PositionOf(const ParticleSystemParticles& ps, size_t i)
    {
        return Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]);
    }
    inline Vector3f VelocityOf(const ParticleSystemParticles& ps, size_t i)
    {
        return Vector3f(ps.velocity[0][i], ps.velocity[1][i], ps.velocity[2][i]);
    }
}

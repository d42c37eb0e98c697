// Force over lifetime.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random/rand.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class ForceModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(ForceModule)

    explicit ForceModule(MemLabelId label) : x(label), y(label), z(label), inWorldSpace(false), randomizePerFrame(false)
    {
        // Every lane seeded with 0.
        const Rand seeded(0);
        for (int lane = 0; lane < 4; ++lane)
        {
            frameRandom.words[0][lane] = seeded.x;
            frameRandom.words[1][lane] = seeded.y;
            frameRandom.words[2][lane] = seeded.z;
            frameRandom.words[3][lane] = seeded.w;
        }
        ResetDefaults();
    }

    void ResetDefaults() override
    {
        enabled = false;
        inWorldSpace = false;
        randomizePerFrame = false;
        x.Reset(kMMCScalar, 0.0f);
        y.Reset(kMMCScalar, 0.0f);
        z.Reset(kMMCScalar, 0.0f);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        TransferMinMaxCurve(transfer, x, "x");
        TransferMinMaxCurve(transfer, y, "y");
        TransferMinMaxCurve(transfer, z, "z");
        TransferParticleBool(transfer, inWorldSpace, "inWorldSpace");
        TransferParticleBool(transfer, randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

    // Lane i from seed + 367 * i.
    void ReseedRandom(uint32_t seed) { InitRandState4(frameRandom, seed); }

    // velocity += force * dt for [first, end), the force taken from the module's space into the
    // simulation's. Each component follows its own curve's mode.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4]) const;
    void RunBeforeIntegration(const BeforeIntegrationStep& s) const
    {
        Update(s.settings, s.state, s.ps, s.first, s.end, s.dt);
    }

    // Whether the closed form below covers the settings: integrable forces, one set of factors per particle.
    bool HasClosedForm() const;
    // The velocity and displacement the force gave each particle of [first, end) since its birth.
    void UpdateProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, size_t first, size_t end) const;
    // How far the force can carry a particle in `duration` seconds: min x, y, z, max x, y, z.
    void CalculateBounds(float box[6], const Matrix4x4f& worldToLocal, float duration) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    // Advanced by Update when randomizePerFrame is set.
    mutable Rand4 frameRandom;
};

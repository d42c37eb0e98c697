// Velocity over lifetime: a speed factor per particle, linear velocity in local or world space, and
// orbital and radial motion about a centre.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Math/Matrix4x4.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class VelocityModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(VelocityModule)
    explicit VelocityModule(MemLabelId label)
        : x(label)
        , y(label)
        , z(label)
        , orbitalX(kMemParticles)
        , orbitalY(kMemParticles)
        , orbitalZ(kMemParticles)
        , orbitalOffsetX(kMemParticles)
        , orbitalOffsetY(kMemParticles)
        , orbitalOffsetZ(kMemParticles)
        , radial(kMemParticles)
        , speedModifier(label)
        , inWorldSpace(false)
    {
        ResetDefaults();
    }

    void ResetDefaults() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        TransferMinMaxCurve(transfer, x, "x");
        TransferMinMaxCurve(transfer, y, "y");
        TransferMinMaxCurve(transfer, z, "z");
        TransferMinMaxCurve(transfer, orbitalX, "orbitalX");
        TransferMinMaxCurve(transfer, orbitalY, "orbitalY");
        TransferMinMaxCurve(transfer, orbitalZ, "orbitalZ");
        TransferMinMaxCurve(transfer, orbitalOffsetX, "orbitalOffsetX");
        TransferMinMaxCurve(transfer, orbitalOffsetY, "orbitalOffsetY");
        TransferMinMaxCurve(transfer, orbitalOffsetZ, "orbitalOffsetZ");
        TransferMinMaxCurve(transfer, radial, "radial");
        TransferMinMaxCurve(transfer, speedModifier, "speedModifier");
        TransferParticleBool(transfer, inWorldSpace, "inWorldSpace");
        transfer.Align();
    }

    // Whether the store needs its speed-modifier array: anything but the constant 1.
    bool NeedsSpeedModifier() const
    {
        return enabled && (speedModifier.minMaxState != kMMCScalar || speedModifier.scalar != 1.0f);
    }

    // Speed-modifier, linear and orbital stages for [first, end); dt holds each lane's step (only the
    // orbital stage uses it).
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4]) const;
    void RunBeforeIntegration(const BeforeIntegrationStep& s) const
    {
        Update(s.settings, s.state, s.ps, s.first, s.end, s.dt);
    }
    // For particles emitted with a head start: the displacement and velocity the linear curves gave
    // them since birth, over all particles of the store.
    void ApplySinceBirth(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps) const;
    // The same over [first, end) of a store that holds other particles too.
    void ApplySinceBirthRange(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, size_t first, size_t end) const;
    // How far the linear curves carry a particle within the longest start lifetime: min x, y, z, max x, y, z.
    void CalculateBoundsExtent(float box[6], const Matrix4x4f& worldToLocal, float longestLifetime) const;

    MinMaxCurve x, y, z;
    MinMaxCurve orbitalX, orbitalY, orbitalZ;
    MinMaxCurve orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ;
    MinMaxCurve radial;
    MinMaxCurve speedModifier;
    bool inWorldSpace;

private:
    bool CheckSameMode() const;
};

// Sine and cosine of four angles (radians) by the fixed polynomial the orbital step uses; zero
// angles give exactly 0 and 1.
void OrbitalSinCos4(const float angle[4], float sine[4], float cosine[4]);

// Limit velocity: per-axis or magnitude limits with dampening and drag.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

// Holds settings alone: Update is const and keeps nothing between calls, so what it does depends
// on its arguments and these fields.
class ClampVelocityModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(ClampVelocityModule)

    explicit ClampVelocityModule(MemLabelId label)
        : x(label)
        , y(label)
        , z(label)
        , magnitude(label)
        , drag(label)
        , inWorldSpace(false)
        , separateAxis(false)
        , multiplyDragByParticleSize(true)
        , multiplyDragByParticleVelocity(true)
        , dampen(1.0f)
    {
        // Called from the constructor, so this class's own version runs. It does not set dampen,
        // which is why the initialiser list does.
        ResetDefaults();
    }

    // Leaves the limits and dampen as they are.
    void ResetDefaults() override
    {
        enabled = false;
        inWorldSpace = false;
        separateAxis = false;
        multiplyDragByParticleSize = true;
        multiplyDragByParticleVelocity = true;
        drag.Reset(kMMCScalar, 0.0f);
    }

    // The order of the calls is the stored layout, so moving one changes what existing data is
    // read as.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        TransferLimit(transfer, x, "x");
        TransferLimit(transfer, y, "y");
        TransferLimit(transfer, z, "z");
        TransferLimit(transfer, magnitude, "magnitude");
        TransferParticleBool(transfer, separateAxis, "separateAxis");
        TransferParticleBool(transfer, inWorldSpace, "inWorldSpace");
        TransferParticleBool(transfer, multiplyDragByParticleSize, "multiplyDragByParticleSize");
        TransferParticleBool(transfer, multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
        // Closes the run of bools, so the float after it starts on an aligned position.
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
        // Keeps 1 - dampen from going below zero, where the fractional power in Update would give
        // NaN.
        dampen = ClampFloat(dampen, 0.0f, 1.0f);
        TransferMinMaxCurveClamped(transfer, drag, "drag", 0.0f, 100000.0f);
    }

    // Pulls each total speed of [first, end) towards its limit (the length, or each axis in the limit
    // space), then applies drag; the animated velocity is kept and the velocity rewritten.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4]) const;
    void RunBeforeIntegration(const BeforeIntegrationStep& s) const
    {
        Update(s.settings, s.state, s.ps, s.first, s.end, s.dt);
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    // Used when separateAxis is off; x, y and z take its place when it is on.
    MinMaxCurve magnitude;
    MinMaxCurve drag;
    // Matters for the per-axis limits alone, as a length limit and drag do not depend on
    // direction.
    bool inWorldSpace;
    bool separateAxis;
    bool multiplyDragByParticleSize;
    bool multiplyDragByParticleVelocity;
    // The share of the excess speed removed in 1/30 of a second: 0 switches the limit off and 1
    // goes straight to it.
    float dampen;

private:
    template<class TransferFunction>
    static void TransferLimit(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
    {
        using namespace particle_serialize;
        TransferMinMaxCurve(transfer, curve, name);
        // Written as a test for greater than zero so that NaN, like a negative value, becomes 0.
        curve.scalar = curve.scalar > 0.0f ? curve.scalar : 0.0f;
        curve.minScalar = curve.minScalar > 0.0f ? curve.minScalar : 0.0f;
        // Comes last because the scalars may just have changed.
        curve.RebuildPolynomial();
    }
};

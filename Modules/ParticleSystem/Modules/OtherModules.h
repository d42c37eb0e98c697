// Modules whose settings are completed by their own subsystems: for now each holds its switch and
// the members its construction creates, and stores only "enabled".
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

#define LUDEX_PARTICLE_SWITCH_ONLY_TRANSFER \
    template<class TransferFunction> \
    void Transfer(TransferFunction& transfer) \
    { \
        TransferModuleBase(transfer); \
    }

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

enum InheritVelocityMode
{
    kInheritVelocityBirth = 0,
    kInheritVelocityCurrent = 1,
};

class InheritVelocityModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(InheritVelocityModule)
    explicit InheritVelocityModule(MemLabelId label) : mode(0), curve(label) { ResetDefaults(); }
    void ResetDefaults() override
    {
        enabled = false;
        mode = kInheritVelocityBirth;
        curve.Reset(kMMCScalar, 0.0f);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        transfer.Transfer(mode, "m_Mode");
        mode = ClampInt(mode, 0, 1);
        TransferMinMaxCurveClamped(transfer, curve, "m_Curve", -100000.0f, 100000.0f);
    }

    // Adds the emitter's velocity (current, or each particle's birth velocity when that varies over
    // its life) times the factor to the animated velocity of [first, end); world space only.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, size_t first, size_t end) const;
    void RunBeforeIntegration(const BeforeIntegrationStep& s) const
    {
        Update(s.settings, s.state, s.ps, s.first, s.end);
    }

    int32_t mode;
    MinMaxCurve curve;
};

#undef LUDEX_PARTICLE_SWITCH_ONLY_TRANSFER

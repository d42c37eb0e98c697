// Trails: selected particles record a short history of positions that the trail geometry draws
// behind them; points expire after a lifetime per particle, and dead particles may wait for
// their trail to vanish. In ribbon mode nothing is recorded: ribbons run through the particles.
#pragma once

#include <cstdint>

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

enum TrailMode : int32_t
{
    kTrailModeParticles = 0,
    kTrailModeRibbons = 1,
};

class TrailModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(TrailModule)
    explicit TrailModule(MemLabelId label)
        : lifetime(label), colorOverLifetime(label), widthOverTrail(label), colorOverTrail(label)
    {
        ResetDefaults();
    }
    void ResetDefaults() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Whether the system keeps per-particle trail points for this setting.
    bool RecordsPoints() const { return enabled && mode == kTrailModeParticles; }
    // Whether dead particles stay until their trail is gone.
    bool KeepsDeadParticles() const { return RecordsPoints() && !dieWithParticles; }

    // Ages and records the trail points of [first, end) after a step of dt seconds (0 for new
    // particles at their birth position).
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, size_t first, size_t end, float dt);
    // The particle's trail lifetime in seconds: the lifetime curve over its age (times its size
    // when asked) times its start lifetime.
    float ComputeTrailLifetime(const ParticleSystemParticles& ps, size_t index) const;

    int32_t mode = kTrailModeParticles;
    float ratio = 1.0f;
    MinMaxCurve lifetime;
    float minVertexDistance = 0.2f;
    int32_t textureMode = 0;  // 0 stretch, 1 tile, 2 distribute per segment, 3 repeat per segment
    int32_t ribbonCount = 1;
    float shadowBias = 0.5f;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    bool generateLightingData = false;
    bool splitSubEmitterRibbons = false;
    bool attachRibbonsToTransform = false;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

    // Set when a transfer changes the mode or the space: the next update empties every trail.
    bool resetRequest = false;
    // The module's running clock, the sum of the steps; points are stamped with it.
    float time = 0.0f;
};

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    using namespace particle_serialize;
    const int32_t modeBefore = mode;
    const bool worldSpaceBefore = worldSpace;
    TransferModuleBase(transfer);
    transfer.Transfer(mode, "mode");
    mode = ClampInt(mode, 0, 1);
    transfer.Transfer(ratio, "ratio");
    ratio = ClampFloat(ratio, 0.0f, 1.0f);
    transfer.Transfer(lifetime, "lifetime");
    lifetime.scalar = ClampFloat(lifetime.scalar, 0.0f, 1.0f);
    lifetime.RebuildPolynomial();
    lifetime.minScalar = ClampFloat(lifetime.minScalar, 0.0f, 1.0f);
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    minVertexDistance = AtLeast(minVertexDistance, 0.0f);
    transfer.Transfer(textureMode, "textureMode");
    textureMode = ClampInt(textureMode, 0, 3);
    transfer.Transfer(ribbonCount, "ribbonCount");
    ribbonCount = ribbonCount < 1 ? 1 : ribbonCount;
    transfer.Transfer(shadowBias, "shadowBias");
    shadowBias = AtLeast(shadowBias, 0.0f);
    TransferParticleBool(transfer, worldSpace, "worldSpace");
    TransferParticleBool(transfer, dieWithParticles, "dieWithParticles");
    TransferParticleBool(transfer, sizeAffectsWidth, "sizeAffectsWidth");
    TransferParticleBool(transfer, sizeAffectsLifetime, "sizeAffectsLifetime");
    TransferParticleBool(transfer, inheritParticleColor, "inheritParticleColor");
    TransferParticleBool(transfer, generateLightingData, "generateLightingData");
    TransferParticleBool(transfer, splitSubEmitterRibbons, "splitSubEmitterRibbons");
    TransferParticleBool(transfer, attachRibbonsToTransform, "attachRibbonsToTransform");
    transfer.Align();
    TransferMinMaxGradient(transfer, colorOverLifetime, "colorOverLifetime");
    TransferMinMaxCurveNonNegative(transfer, widthOverTrail, "widthOverTrail");
    TransferMinMaxGradient(transfer, colorOverTrail, "colorOverTrail");
    if (mode != modeBefore || worldSpace != worldSpaceBefore)
        resetRequest = true;
}

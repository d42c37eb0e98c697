// Turbulence: a curl-noise field sampled at each particle adds velocity and rotation, and scales
// sizes later in the frame.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;

class NoiseModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(NoiseModule)
    explicit NoiseModule(MemLabelId label)
        : strength(label)
        , strengthY(label)
        , strengthZ(label)
        , scrollSpeed(label)
        , remap(label)
        , remapY(label)
        , remapZ(label)
        , positionAmount(label)
        , rotationAmount(label)
        , sizeAmount(label)
    {
        ResetDefaults();
    }

    void ResetDefaults() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        constexpr float kLimit = 100000.0f;
        TransferModuleBase(transfer);
        TransferMinMaxCurveClamped(transfer, strength, "strength", -kLimit, kLimit);
        TransferMinMaxCurveClamped(transfer, strengthY, "strengthY", -kLimit, kLimit);
        TransferMinMaxCurveClamped(transfer, strengthZ, "strengthZ", -kLimit, kLimit);
        TransferParticleBool(transfer, separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(frequency, "frequency");
        frequency = ClampFloat(frequency, 0.0001f, kLimit);
        TransferParticleBool(transfer, damping, "damping");
        transfer.Align();
        transfer.Transfer(octaves, "octaves");
        octaves = octaves < 2 ? 1 : std::min(octaves, 4);
        transfer.Transfer(octaveMultiplier, "octaveMultiplier");
        octaveMultiplier = ClampFloat(octaveMultiplier, 0.0f, 1.0f);
        transfer.Transfer(octaveScale, "octaveScale");
        octaveScale = ClampFloat(octaveScale, 1.0f, 4.0f);
        transfer.Transfer(quality, "quality");
        quality = ClampInt(quality, 0, 2);
        TransferMinMaxCurveClamped(transfer, scrollSpeed, "scrollSpeed", -kLimit, kLimit);
        TransferMinMaxCurveClamped(transfer, remap, "remap", -kLimit, kLimit);
        TransferMinMaxCurveClamped(transfer, remapY, "remapY", -kLimit, kLimit);
        TransferMinMaxCurveClamped(transfer, remapZ, "remapZ", -kLimit, kLimit);
        TransferParticleBool(transfer, remapEnabled, "remapEnabled");
        transfer.Align();
        TransferMinMaxCurve(transfer, positionAmount, "positionAmount");
        TransferMinMaxCurve(transfer, rotationAmount, "rotationAmount");
        TransferMinMaxCurve(transfer, sizeAmount, "sizeAmount");
    }

    void AwakeFromLoad() { scrollOffset = 0.0f; }
    void ResetSeed() { scrollOffset = 0.0f; }

    // The module pass for [first, end): advances the scroll (when `advance`), then runs the noise
    // kernel over the range in jobs of at most 500 particles and waits for them.
    void Update(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& ps, size_t first, size_t end,
        const float dt[4], bool advance, float playbackTime);
    // Scales the current sizes of [first, end) by the stored noise; `sizeComputed` says whether an
    // earlier module wrote them (else they start from the start sizes).
    void ApplyToSize(ParticleSystemParticles& ps, bool sizeComputed, size_t first, size_t end) const;
    void RunBeforeIntegration(const BeforeIntegrationStep& s)
    {
        Update(s.settings, s.ps, s.first, s.end, s.dt, s.firstCall, s.playbackTime);
    }
    void RunSizeStep(SizeStep& s) const { ApplyToSize(s.ps, s.sized, s.first, s.end); }

    MinMaxCurve strength, strengthY, strengthZ;
    float frequency;
    bool separateAxes;
    bool damping;
    int32_t octaves;
    float octaveMultiplier;
    float octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap, remapY, remapZ;
    bool remapEnabled;
    MinMaxCurve positionAmount, rotationAmount, sizeAmount;
    // Runtime only: how far the field has scrolled.
    float scrollOffset;
};

// How the noise pass cuts [first, end) into jobs: job count and particles per job (a multiple of 4).
void NoiseJobPartition(size_t first, size_t end, size_t& jobCount, size_t& perJob);

// Particle lights: a share of the particles carries a copy of a template light, placed at the
// particle and scaled by its size, colour and age; a camera's light culling takes at most maxLights
// of them per system.
#pragma once

#include <cstdint>

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemModuleSet;
struct ParticleSystemState;
struct CullResults;

class LightsModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(LightsModule)
    explicit LightsModule(MemLabelId label);
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;

    // Also drops the template and every light; the light slot and the generator stay.
    void ResetDefaults() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The generator from the system's seed, and the every-n-th share back to 0.
    void SeedRandom(const ParticleSystemReadOnlyState& settings);
    // Main thread, before an update: takes the template light's record (a replaced light flushes
    // every particle light); `meshParticles` tells that the renderer draws meshes.
    void PrepareUpdate(bool meshParticles);
    // Sets or clears the light bit of the particles from `first` to the count; `n` were emitted.
    void ChooseParticles(ParticleSystemParticles& ps, size_t first, size_t n);
    // Builds a light for every flagged particle of [first, end), after the lights rendering no
    // longer holds went back to the free list.
    void Update(const ParticleSystemModuleSet& modules, const ParticleSystemReadOnlyState& settings,
        const ParticleSystemState& state, const ParticleSystemParticles& ps, size_t first, size_t end);
    // Active lights held by nothing else become free.
    void RecycleLights();
    // Drops the template and releases every light.
    void ReleaseAll();
    // Light culling: appends up to maxLights of the active lights (oldest first) of this type that
    // the camera sees to the culling callback's `out`, and counts them.
    void AddVisibleLights(LightCullingContext& context, const CullResults& results, dynamic_array<ActiveLight>& out,
        int32_t& counter, int32_t type);

    // Oldest first.
    const dynamic_array<SharedLightData*>& GetActiveLights() const { return m_Active; }
    size_t GetFreeLightCount() const { return m_Free.size() - m_FreeHead; }
    const SharedLightData* GetTemplate() const { return m_Template; }

    PPtr<Light> light;
    float ratio;
    bool randomDistribution;
    bool useParticleColor;
    bool sizeAffectsRange;
    bool alphaAffectsIntensity;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;
    Rand random;
    float ratioAccumulator;

private:
    SharedLightData* TakeLight();
    void ReleaseLists();

    dynamic_array<SharedLightData*> m_Active;
    // Taken from m_FreeHead on, the oldest first.
    dynamic_array<SharedLightData*> m_Free;
    size_t m_FreeHead;
    SharedLightData* m_Template;
    int32_t m_TemplateLightID;
    bool m_MeshParticles;
};

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    using namespace particle_serialize;
    TransferModuleBase(transfer);
    transfer.Transfer(ratio, "ratio");
    ratio = ClampFloat(ratio, 0.0f, 1.0f);
    transfer.Transfer(light, "light");
    TransferParticleBool(transfer, randomDistribution, "randomDistribution");
    TransferParticleBool(transfer, useParticleColor, "color");
    TransferParticleBool(transfer, sizeAffectsRange, "range");
    TransferParticleBool(transfer, alphaAffectsIntensity, "intensity");
    TransferMinMaxCurveNonNegative(transfer, rangeCurve, "rangeCurve");
    TransferMinMaxCurveNonNegative(transfer, intensityCurve, "intensityCurve");
    transfer.Transfer(maxLights, "maxLights");
    maxLights = maxLights < 0 ? 0 : maxLights;
}

// The light culling's callback for particle systems: every visible particle renderer whose system
// has the lights module enabled adds its lights of the type.
void CollectParticleSystemLights(int32_t type, LightCullingContext& context, CullResults& results);

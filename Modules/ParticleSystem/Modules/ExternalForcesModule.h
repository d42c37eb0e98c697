// External forces: wind zones of the wind service and force-field components acting on particles.
// The gather picks the sources once per update on the thread that prepares it; the update then
// changes the velocities of a particle range from the gathered records only.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
class Texture3D;
struct ParticleSystemState;
struct ModuleUpdateContext;

enum ForceFieldShape : int32_t
{
    kForceFieldSphere = 0,
    kForceFieldHemisphere = 1,
    kForceFieldCylinder = 2,
    kForceFieldBox = 3,
};

enum InfluenceFilter : int32_t
{
    kInfluenceFilterLayerMask = 0,
    kInfluenceFilterList = 1,
    kInfluenceFilterLayerMaskAndList = 2,
};

// The settings of one force field, shared by reference count between the component and every
// gathered record; a writer first makes its block unshared (Unshare), so a block a record holds
// never changes.
struct ForceFieldParameters
{
    explicit ForceFieldParameters(MemLabelId memLabel);
    ForceFieldParameters(const ForceFieldParameters& other);
    ForceFieldParameters& operator=(const ForceFieldParameters&) = delete;

    static ForceFieldParameters* Create(MemLabelId memLabel);
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the block.
    static void Release(ForceFieldParameters* block);
    // The block itself when this is its only reference; otherwise a copy with one reference, and
    // the block loses the caller's reference.
    static ForceFieldParameters* Unshare(ForceFieldParameters* block);

    MemLabelId label;
    std::atomic<int32_t> refCount;
    int32_t shape;
    float rangeStart;
    float rangeEnd;
    float length;
    float gravityFocus;
    float rotationRandomness[2];
    MinMaxCurve directionX, directionY, directionZ;
    MinMaxCurve gravityStrength;
    MinMaxCurve rotationSpeed;
    MinMaxCurve rotationAttraction;
    MinMaxCurve dragStrength;
    bool multiplyDragBySize;
    bool multiplyDragByVelocity;
    PPtr<Texture3D> vectorField;
    MinMaxCurve vectorFieldSpeed;
    MinMaxCurve vectorFieldAttraction;
    int32_t cachedVectorFieldID;
    dynamic_array<ColorRGBAf> vectorFieldVoxels;
    int32_t vectorFieldWidth, vectorFieldHeight, vectorFieldDepth;
};

// A force field in the scene: listed with the force-field manager while enabled and active.
// Its settings live in its parameter block and are changed through EditParameters.
class ParticleSystemForceField : public Behaviour
{
    LUDEX_DECLARE_OBJECT(ParticleSystemForceField, Behaviour)
public:
    ParticleSystemForceField(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemForceField() override;

    void AttachToManagers() override;
    void DetachFromManagers() override;

    const ForceFieldParameters& GetParameters() const { return *m_Parameters; }
    // The block made unshared, for writing on the main thread outside a gather.
    ForceFieldParameters& EditParameters();
    ForceFieldParameters* GetParameterBlock() const { return m_Parameters; }
    void SetParameterBlock(ForceFieldParameters* block) { m_Parameters = block; }

private:
    ForceFieldParameters* m_Parameters;
};

// The force fields that are enabled and active, in the order they joined.
struct ParticleSystemForceFieldManager
{
    dynamic_array<ParticleSystemForceField*> fields{kMemParticles};
};
ParticleSystemForceFieldManager& GetParticleSystemForceFieldManager();

// One gathered source of one update: a wind zone (shape -1) or a force field holding one reference
// on its parameter block.
struct ExternalForceSource
{
    Matrix4x4f transform;
    int16_t shape;
    int16_t windMode;
    float windStrength;
    float windRadius;
    ForceFieldParameters* parameters;
};

// Layers of the sources that act, stored as a "BitField".
struct ExternalForcesMask
{
    uint32_t m_Bits = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(ExternalForcesModule)
    explicit ExternalForcesModule(MemLabelId label) : multiplierCurve(label), influenceList(label) { ResetDefaults(); }

    void ResetDefaults() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Main thread (or the thread that prepares the update), before the update runs.
    void GatherForceSources(ModuleUpdateContext& context) const;
    static void AddForceFieldSource(ParticleSystemForceField& field, ModuleUpdateContext& context);
    static void ReleaseForceSources(ModuleUpdateContext& context);

    // Applies the gathered sources to the velocities of [first, end); dt holds each lane's step.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        const ModuleUpdateContext& context, ParticleSystemParticles& ps, size_t first, size_t end,
        const float dt[4]) const;
    void RunBeforeIntegration(const BeforeIntegrationStep& s) const
    {
        Update(s.settings, s.state, s.context, s.ps, s.first, s.end, s.dt);
    }

    MinMaxCurve multiplierCurve;
    int32_t influenceFilter = kInfluenceFilterLayerMask;
    ExternalForcesMask influenceMask;
    dynamic_array<PPtr<ParticleSystemForceField>> influenceList;
};

// Wind and force-field kernels, exposed for the tests.
void ApplyDirectionalWind(ParticleSystemParticles& ps, size_t first, size_t end, const float direction[3],
    const float strength[4], const MinMaxCurve& multiplier);
void ApplySphericalWind(ParticleSystemParticles& ps, size_t first, size_t end, const float centre[3],
    const float strength[4], const MinMaxCurve& multiplier, float radius);
// toField and toSimulation: 3x4 affine matrices (three axis columns and the translation).
void ApplyForceField(ParticleSystemParticles& ps, size_t first, size_t end, const float toField[12],
    const float toSimulation[12], const ForceFieldParameters& parameters, const float dt[4],
    const MinMaxCurve& multiplier);
// Sine and cosine of an angle in radians by the fixed polynomial in turns.
void ForceFieldSinCos(float angle, float& sine, float& cosine);

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    using namespace particle_serialize;
    transfer.SetVersion(2);
    TransferModuleBase(transfer);
    transfer.Transfer(multiplierCurve, "multiplierCurve");
    multiplierCurve.scalar = AtLeast(multiplierCurve.scalar, 0.0f);
    multiplierCurve.RebuildPolynomial();
    multiplierCurve.minScalar = AtLeast(multiplierCurve.minScalar, 0.0f);
    transfer.Transfer(influenceFilter, "influenceFilter");
    influenceFilter = ClampInt(influenceFilter, 0, 2);
    transfer.Transfer(influenceMask, "influenceMask");
    transfer.Transfer(influenceList, "influenceList");
    transfer.Align();
    if constexpr (kIsSafeRead<TransferFunction>)
    {
        if (transfer.IsOldVersion(1))
        {
            // The older form: one constant multiplier, kept as stored.
            float multiplier = 1.0f;
            transfer.Transfer(multiplier, "multiplier");
            multiplierCurve.Reset(kMMCScalar, multiplier);
        }
    }
}

/*
 * Collects the wind zones and force fields that act on a particle system and turns them into
 * changes of particle velocity. GatherForceSources fills the context's source list, Update runs
 * through that list for a range of particles, and ReleaseForceSources gives back the references
 * the list holds. A force field keeps its settings in a reference-counted block that is copied on
 * write, so a gathered source keeps its values while the component is edited. The kernels work on
 * four particles at a time, in the space the particles are simulated in, and a field's shape is a
 * template argument there.
 */
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Modules/ParticleSystem/Modules/ModuleUpdateContext.h"
#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/Wind/Public/WindModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(ParticleSystemForceField, Behaviour, 330, "", "ParticleSystem",
    &ProduceObjectOfType<ParticleSystemForceField>, false, true, nullptr, nullptr, nullptr)

// ---- Parameter blocks ----

ForceFieldParameters::ForceFieldParameters(MemLabelId memLabel)
    : label(memLabel)
    , refCount(1)
    , shape(kForceFieldSphere)
    , rangeStart(0.0f)
    , rangeEnd(5.0f)
    , length(5.0f)
    , gravityFocus(0.0f)
    , rotationRandomness{0.0f, 0.0f}
    , directionX(memLabel)
    , directionY(memLabel)
    , directionZ(memLabel)
    , gravityStrength(memLabel)
    , rotationSpeed(memLabel)
    , rotationAttraction(memLabel)
    , dragStrength(memLabel)
    , multiplyDragBySize(true)
    , multiplyDragByVelocity(true)
    , vectorFieldSpeed(memLabel)
    , vectorFieldAttraction(memLabel)
    , cachedVectorFieldID(0)
    , vectorFieldVoxels(memLabel)
    , vectorFieldWidth(0)
    , vectorFieldHeight(0)
    , vectorFieldDepth(0)
{
    // With these zeros a new field exerts no force, because FieldConstants switches off each force
    // whose scalar is zero.
    for (MinMaxCurve* curve :
        {&directionX, &directionY, &directionZ, &gravityStrength, &rotationSpeed, &rotationAttraction, &dragStrength})
        curve->Reset(kMMCScalar, 0.0f);
    // The speed may start at 1 because the attraction is the blend weight: at 0 the vector field
    // has no effect.
    vectorFieldSpeed.Reset(kMMCScalar, 1.0f);
    vectorFieldAttraction.Reset(kMMCScalar, 0.0f);
}

// The count starts at 1 instead of being copied, since the new block has a single holder. The
// voxels and cachedVectorFieldID are copied together, so the copy does not have to read the
// texture again.
ForceFieldParameters::ForceFieldParameters(const ForceFieldParameters& o)
    : label(o.label)
    , refCount(1)
    , shape(o.shape)
    , rangeStart(o.rangeStart)
    , rangeEnd(o.rangeEnd)
    , length(o.length)
    , gravityFocus(o.gravityFocus)
    , rotationRandomness{o.rotationRandomness[0], o.rotationRandomness[1]}
    , directionX(o.directionX)
    , directionY(o.directionY)
    , directionZ(o.directionZ)
    , gravityStrength(o.gravityStrength)
    , rotationSpeed(o.rotationSpeed)
    , rotationAttraction(o.rotationAttraction)
    , dragStrength(o.dragStrength)
    , multiplyDragBySize(o.multiplyDragBySize)
    , multiplyDragByVelocity(o.multiplyDragByVelocity)
    , vectorField(o.vectorField)
    , vectorFieldSpeed(o.vectorFieldSpeed)
    , vectorFieldAttraction(o.vectorFieldAttraction)
    , cachedVectorFieldID(o.cachedVectorFieldID)
    , vectorFieldVoxels(o.vectorFieldVoxels, o.label)
    , vectorFieldWidth(o.vectorFieldWidth)
    , vectorFieldHeight(o.vectorFieldHeight)
    , vectorFieldDepth(o.vectorFieldDepth)
{
}

// The caller owns the one reference the new block starts with and hands it back through Release.
ForceFieldParameters* ForceFieldParameters::Create(MemLabelId memLabel)
{
    return LUDEX_NEW(ForceFieldParameters, memLabel)(memLabel);
}

// Accepts null. fetch_sub returns the count before the decrement: with two holders the first call
// sees 2 and leaves the block alone, the second sees 1 and destroys it.
void ForceFieldParameters::Release(ForceFieldParameters* block)
{
    // Release for the other holders' writes, acquire for the one that destroys.
    if (!block || block->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label lives inside the block, so it has to be read out before the block is deleted.
    const MemLabelId memLabel = block->label;
    LUDEX_DELETE(block, memLabel);
}

// Takes over the caller's reference and returns one to a block that nobody else holds. The pointer
// may differ from the one passed in, so the caller must store the result and stop using the old
// one. The block must not be null.
ForceFieldParameters* ForceFieldParameters::Unshare(ForceFieldParameters* block)
{
    if (block->refCount.load(std::memory_order_acquire) == 1)
        return block;
    ForceFieldParameters* copy = LUDEX_NEW(ForceFieldParameters, block->label)(*block);
    // Dropped only after the copy is made: the other holders may let go meanwhile, and this
    // reference is then what keeps the source of the copy alive.
    Release(block);
    return copy;
}

// ---- The component and its list ----

ParticleSystemForceFieldManager& GetParticleSystemForceFieldManager()
{
    // Built on the first call, so fields can register without depending on the order in which
    // static objects are initialised.
    static ParticleSystemForceFieldManager manager;
    return manager;
}

ParticleSystemForceField::ParticleSystemForceField(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Parameters(ForceFieldParameters::Create(label))
{
}

ParticleSystemForceField::~ParticleSystemForceField()
{
    // Leaves the list first, so that a later gather does not meet a pointer to a destroyed field.
    // The block itself can outlive the component while gathered sources still refer to it.
    DetachFromManagers();
    ForceFieldParameters::Release(m_Parameters);
}

void ParticleSystemForceField::AttachToManagers()
{
    dynamic_array<ParticleSystemForceField*>& fields = GetParticleSystemForceFieldManager().fields;
    // Attaching twice must not add a second entry, or GatherForceSources would apply the field
    // twice.
    if (std::find(fields.begin(), fields.end(), this) == fields.end())
        fields.push_back(this);
}

void ParticleSystemForceField::DetachFromManagers()
{
    dynamic_array<ParticleSystemForceField*>& fields = GetParticleSystemForceFieldManager().fields;
    auto it = std::find(fields.begin(), fields.end(), this);
    // A field that is not in the list is left as it is, so the destructor can call this after an
    // earlier detach.
    if (it != fields.end())
        fields.erase(it);
}

// Fetch the reference anew for each edit. Once a gather has retained the block, writes through an
// older reference would reach the gathered source as well, whereas a new call first splits off a
// private copy.
ForceFieldParameters& ParticleSystemForceField::EditParameters()
{
    m_Parameters = ForceFieldParameters::Unshare(m_Parameters);
    return *m_Parameters;
}

// ---- Settings and the gather ----

void ExternalForcesModule::ResetDefaults()
{
    enabled = false;
    multiplierCurve.Reset(kMMCScalar, 1.0f);
    influenceFilter = kInfluenceFilterLayerMask;
    // All 32 bits are set, so every layer passes. With the layer mask filter the influence list is
    // not consulted.
    influenceMask.m_Bits = 0xFFFFFFFFu;
    influenceList.clear();
}

namespace
{
    // A field without a GameObject counts as not live, so callers may use GetGameObject() once
    // this has returned true.
    bool FieldIsLive(const ParticleSystemForceField& field)
    {
        const GameObject* go = field.GetGameObjectPtr();
        return go && go->IsActive() && field.GetEnabled();
    }

    uint32_t LayerBit(const GameObject& go)
    {
        // The mask keeps the shift within 32 bits. Layer 5 gives 0x20.
        return 1u << (go.GetLayer() & 31u);
    }

    void AddWindZones(IWind& wind, uint32_t mask, ModuleUpdateContext& context)
    {
        WindZoneListNode& head = wind.GetWindZones();
        // The list is circular and its head carries no zone, so the walk ends on coming back to
        // the head, or at a null link.
        for (WindZoneListNode* node = head.next; node && node != &head; node = node->next)
        {
            const IWindZone* zone = node->payload;
            const Transform* transform = zone ? zone->GetWindZoneTransform() : nullptr;
            const GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
            if (!go || (LayerBit(*go) & mask) == 0 || !go->IsActive())
                continue;
            ExternalForceSource source{};
            source.transform = transform->GetLocalToWorldMatrix();
            // A shape of -1 marks a wind source. Update and ReleaseForceSources both test for it
            // before they touch the parameters, which are null here.
            source.shape = -1;
            source.windMode = static_cast<int16_t>(zone->GetMode());
            source.windRadius = zone->GetRadius();
            // Three cosines of different frequency make the pulse, and 0.333 turns their sum into
            // roughly their mean. At time 0 the sum is 3, so a main strength of 2 with a magnitude
            // of 0.5 gives 2 * (1 + 0.5 * 3 * 0.333), about 3. The value is fixed for the whole
            // gather.
            const float a = context.windTime * 3.14159274f * zone->GetWindPulseFrequency();
            source.windStrength = zone->GetWindMain() *
                (1.0f +
                    zone->GetWindPulseMagnitude() * (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) *
                        0.333f);
            source.parameters = nullptr;
            context.forceSources.push_back(source);
        }
    }

    // Re-reads the texture's voxels into the (unshared) block.
    void RefreshVoxelCache(ParticleSystemForceField& field)
    {
        ForceFieldParameters& block = field.EditParameters();
        // Recorded before the load is known to succeed, so a missing or unreadable texture is not
        // tried again at each gather. The cache is keyed by this ID alone.
        block.cachedVectorFieldID = block.vectorField.GetInstanceID();
        block.vectorFieldVoxels.clear();
        // The sizes stay 0 on each early return below and are set only after the pixels have been
        // read. FieldConstants takes a zero size as having no vector field.
        block.vectorFieldWidth = block.vectorFieldHeight = block.vectorFieldDepth = 0;
        Object* object = PPtr<Object>::FromInstanceID(block.vectorField.GetInstanceID());
        if (!object || !object->Is<Texture3D>())
            return;
        Texture3D& texture = *static_cast<Texture3D*>(object);
        const int w = texture.GetDataWidth(), h = texture.GetDataHeight(), d = texture.GetLayerCount();
        if (w <= 0 || h <= 0 || d <= 0)
            return;
        // The factors are widened before the multiplication, so a large volume does not overflow
        // int.
        block.vectorFieldVoxels.resize_initialized(size_t(w) * size_t(h) * size_t(d));
        if (!texture.GetPixels(block.vectorFieldVoxels.data(), 0))
        {
            block.vectorFieldVoxels.clear();
            return;
        }
        block.vectorFieldWidth = w;
        block.vectorFieldHeight = h;
        block.vectorFieldDepth = d;
    }
}

void ExternalForcesModule::AddForceFieldSource(ParticleSystemForceField& field, ModuleUpdateContext& context)
{
    const ForceFieldParameters& current = field.GetParameters();
    // The refresh goes through EditParameters and may replace the block, so current must not be
    // used after this point.
    if (current.cachedVectorFieldID != current.vectorField.GetInstanceID())
        RefreshVoxelCache(field);
    // Read after the refresh, so that the source gets the block the field holds now and not one it
    // has just given up.
    ForceFieldParameters* block = field.GetParameterBlock();
    ExternalForceSource source{};
    // Needs a GameObject with a Transform; GatherForceSources checks both before calling.
    source.transform = field.GetGameObject().QueryComponent<Transform>()->GetLocalToWorldMatrix();
    source.shape = static_cast<int16_t>(block->shape);
    source.windMode = 0;
    source.windStrength = 0.0f;
    source.windRadius = 0.0f;
    source.parameters = block;
    // This reference belongs to the list entry, and ReleaseForceSources gives it back. While it is
    // held, an edit of the field goes to a copy.
    block->Retain();
    context.forceSources.push_back(source);
}

// The mask filter takes wind zones and registered fields by layer, the list filter takes the
// listed fields only, and the combined filter takes both. Wind zones enter through the mask alone.
// Sources are appended without clearing the list, so those of an earlier gather have to be
// released first.
void ExternalForcesModule::GatherForceSources(ModuleUpdateContext& context) const
{
    // Set before AddWindZones, which computes the pulse from it.
    context.windTime = float(GetTimeSource().GetTimeSinceLevelLoad());
    if (context.forceSources.capacity() < influenceList.size())
        context.forceSources.reserve(influenceList.size());
    const uint32_t mask = influenceMask.m_Bits;
    if (influenceFilter != kInfluenceFilterList && mask != 0)
    {
        AddWindZones(GetWindModule(), mask, context);
        for (ParticleSystemForceField* field : GetParticleSystemForceFieldManager().fields)
        {
            const GameObject* go = field->GetGameObjectPtr();
            if (go && (LayerBit(*go) & mask) != 0 && FieldIsLive(*field) && go->QueryComponent<Transform>())
                AddForceFieldSource(*field, context);
        }
    }
    if (influenceFilter == kInfluenceFilterLayerMask)
        return;
    // Listed fields once each, in the order of their first entry.
    std::unordered_set<const ParticleSystemForceField*> seen;
    dynamic_array<ParticleSystemForceField*> listed(kMemTempAlloc);
    for (const PPtr<ParticleSystemForceField>& entry : influenceList)
    {
        // The entry is resolved as a plain Object and its type checked before the cast, so entries
        // that resolve to nothing or to another type are passed over.
        Object* object = PPtr<Object>::FromInstanceID(entry.GetInstanceID());
        if (!object || !object->Is<ParticleSystemForceField>())
            continue;
        ParticleSystemForceField* field = static_cast<ParticleSystemForceField*>(object);
        if (!FieldIsLive(*field) || !field->GetGameObject().QueryComponent<Transform>())
            continue;
        // Such a field was already added by the mask pass. With mask 0x1, a listed field on layer
        // 0 is skipped here, while one on layer 3 (bit 0x8) is still added. With an empty mask the
        // whole list goes through.
        if (influenceFilter == kInfluenceFilterLayerMaskAndList && (LayerBit(field->GetGameObject()) & mask) != 0)
            continue;
        if (seen.insert(field).second)
            listed.push_back(field);
    }
    for (ParticleSystemForceField* field : listed)
        AddForceFieldSource(*field, context);
}

// Call it once no Update still uses this context. The sources share their blocks by plain pointer,
// so the list is emptied along with the references.
void ExternalForcesModule::ReleaseForceSources(ModuleUpdateContext& context)
{
    for (const ExternalForceSource& source : context.forceSources)
        if (source.shape != -1)
            ForceFieldParameters::Release(source.parameters);
    context.forceSources.clear_dealloc();
}

// ---- Kernels ----

namespace
{
    typedef ParticleFloat4 V;

    // The curve at four inputs, its variant chosen from its mode for this batch.
    V EvaluateCurve(const MinMaxCurveLoopParams& p, const V& t, const V& r)
    {
        const MinMaxCurve& c = *p.source;
        switch (c.minMaxState)
        {
            case kMMCScalar: return EvaluateMinMaxCurve4<V, kMMCScalar, false>(p, t, r);
            case kMMCTwoConstants: return EvaluateMinMaxCurve4<V, kMMCTwoConstants, false>(p, t, r);
            case kMMCTwoCurves:
                return c.IsPolynomial()
                    ? EvaluateMinMaxCurve4<V, kMMCTwoCurves, true>(p, t, r)
                    : EvaluateMinMaxCurve4<V, kMMCTwoCurves, false>(p, t, r);
            // Modes not named above are evaluated as a single curve too.
            default:
                return c.IsPolynomial()
                    ? EvaluateMinMaxCurve4<V, kMMCCurve, true>(p, t, r)
                    : EvaluateMinMaxCurve4<V, kMMCCurve, false>(p, t, r);
        }
    }

    // The value depends only on a particle's seed and the offset. Giving each curve its own offset
    // keeps, say, a particle's drag from following its gravity.
    V Random4(const ParticleSystemParticles& ps, size_t j, uint32_t offset)
    {
        return ParticleRandom4<V>(ps.randomSeed.data() + j, offset);
    }

    // The multiplier of four particles at their normalised ages.
    void Multiplier4(const MinMaxCurveLoopParams& params, const ParticleSystemParticles& ps, size_t j, float m[4])
    {
        // Ages are stored in percent: 25 becomes 0.25.
        const V t = V::Load(ps.agePercent.data() + j) * V::Splat(0.01f);
        EvaluateCurve(params, t, Random4(ps, j, ParticleRandomOffset::kExternalForces)).Store(m);
    }

    void Normalize3(const float in[3], float out[3])
    {
        NormalizeParticleVector(in, out);
    }

    // Columns c0, c1, c2 of a 3x4 matrix applied to a vector.
    void ApplyAxes(const float m[12], const float v[3], float out[3])
    {
        // Only the first nine entries are used. The translation in 9 to 11 is left out, which
        // suits directions but not points.
        for (int r = 0; r < 3; ++r)
            out[r] = m[r] * v[0] + m[3 + r] * v[1] + m[6 + r] * v[2];
    }

    // A rotation about z by the second angle, followed by one about x by the first. The defaults
    // are the identity. With sb = 1 and cb = 0, Apply takes (1, 0, 0) to (0, 1, 0) and Undo takes
    // it back.
    struct Tilt
    {
        float ca = 1.0f, sa = 0.0f, cb = 1.0f, sb = 0.0f;

        void Apply(const float p[3], float out[3]) const
        {
            const float t = p[0] * sb + p[1] * cb;
            out[0] = p[0] * cb - p[1] * sb;
            out[1] = ca * t - p[2] * sa;
            out[2] = sa * t + p[2] * ca;
        }
        // The transpose: carries a tilted vector back.
        void Undo(const float v[3], float out[3]) const
        {
            // The x rotation is undone first, then the z rotation: the reverse of the order in
            // Apply.
            const float t = ca * v[1] + sa * v[2];
            const float z = -sa * v[1] + ca * v[2];
            out[0] = v[0] * cb + t * sb;
            out[1] = -v[0] * sb + t * cb;
            out[2] = z;
        }
    };

    struct FieldCurves
    {
        explicit FieldCurves(const ForceFieldParameters& p)
            : x(p.directionX)
            , y(p.directionY)
            , z(p.directionZ)
            , gravity(p.gravityStrength)
            , rotationSpeed(p.rotationSpeed)
            , rotationAttraction(p.rotationAttraction)
            , drag(p.dragStrength)
            , fieldSpeed(p.vectorFieldSpeed)
            , fieldAttraction(p.vectorFieldAttraction)
        {
        }
        MinMaxCurveLoopParams x, y, z, gravity, rotationSpeed, rotationAttraction, drag, fieldSpeed, fieldAttraction;
    };

    // What a field's kernel computes once per call.
    struct FieldConstants
    {
        float invEnd, startOverEnd, ramp, focus, halfLength, ax, az, voxelScale;
        bool degenerateRange, tilted, direction, gravity, rotation, vectorField, drag;

        explicit FieldConstants(const ForceFieldParameters& p)
        {
            // rangeEnd must not be zero here; ForceFieldKernel returns before building this object
            // if it is.
            invEnd = 1.0f / p.rangeEnd;
            startOverEnd = p.rangeStart / p.rangeEnd;
            degenerateRange = !(p.rangeEnd - p.rangeStart > 0.0f);
            // Stretches start..end to 0..1. For a range of 2 to 10 this is 10 / 8 = 1.25, so a
            // distance of 6 gives (0.6 - 0.2) * 1.25 = 0.5. An empty range would divide by zero,
            // hence the separate flag.
            ramp = degenerateRange ? 0.0f : p.rangeEnd / (p.rangeEnd - p.rangeStart);
            // The distance gravity pulls towards: halfway through a range of 2 to 10 it is 6.
            focus = p.rangeStart + (p.rangeEnd - p.rangeStart) * p.gravityFocus;
            halfLength = p.length * 0.5f;
            // The full width of the random angle in radians. LocateLanes centres it on zero, so a
            // randomness of 1 means plus or minus half a turn.
            ax = p.rotationRandomness[0] * 6.28318548f;
            az = p.rotationRandomness[1] * 6.28318548f;
            tilted = ax > 9.99999997e-7f || az > 9.99999997e-7f;
            voxelScale = 0.5f * invEnd;
            // Each flag lets FieldBatch skip a whole force, and it looks at the curve's scalar
            // only. Rotation needs both a speed and an attraction, since either one at zero turns
            // it off.
            direction = p.directionX.scalar != 0.0f || p.directionY.scalar != 0.0f || p.directionZ.scalar != 0.0f;
            gravity = p.gravityStrength.scalar != 0.0f;
            rotation = p.rotationSpeed.scalar != 0.0f && p.rotationAttraction.scalar != 0.0f;
            // The size check guarantees that the clamped cell index in FieldBatch stays inside the
            // voxel array.
            vectorField = !p.vectorFieldVoxels.empty() && p.vectorFieldWidth > 0 && p.vectorFieldHeight > 0 &&
                p.vectorFieldDepth > 0 && p.vectorFieldAttraction.scalar > 0.0f &&
                p.vectorFieldVoxels.size() >=
                    size_t(p.vectorFieldWidth) * size_t(p.vectorFieldHeight) * size_t(p.vectorFieldDepth);
            drag = p.dragStrength.scalar != 0.0f;
        }
    };

    // Where four particles lie in the field: tilted local points, distances, normalised distances.
    struct FieldLanes
    {
        float local[4][3];
        float d[4], nd[4];
        bool inside[4];
        Tilt tilt[4];
    };

    // A cylinder measures from its y axis and a box takes the largest coordinate, which makes it a
    // cube; the other shapes use the straight distance. The point (3, 4, 1) is about 3.16 away in
    // a cylinder, 4 in a box and about 5.1 in a sphere.
    template<int Shape>
    float ShapeDistance(const float p[3])
    {
        if constexpr (Shape == kForceFieldCylinder)
        {
            const float q = p[0] * p[0] + p[2] * p[2];
            return q > 0.0f ? std::sqrt(q) : 0.0f;
        }
        else if constexpr (Shape == kForceFieldBox)
            return std::max(std::max(std::fabs(p[0]), std::fabs(p[1])), std::fabs(p[2]));
        else
        {
            const float q = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
            return q > 0.0f ? std::sqrt(q) : 0.0f;
        }
    }

    // Fills all four lanes, including those outside the field, and returns false when none is
    // inside so that FieldBatch can stop early.
    template<int Shape>
    bool LocateLanes(const ParticleSystemParticles& ps, size_t j, const float toField[12],
        const ForceFieldParameters& p, const FieldConstants& k, FieldLanes& out)
    {
        bool any = false;
        for (int l = 0; l < 4; ++l)
        {
            const size_t i = j + l;
            const float x = ps.position[0].data()[i], y = ps.position[1].data()[i], z = ps.position[2].data()[i];
            float q[3];
            for (int r = 0; r < 3; ++r)
                q[r] = toField[r] * x + toField[3 + r] * y + toField[6 + r] * z + toField[9 + r];
            Tilt& tilt = out.tilt[l];
            tilt = Tilt();
            if (k.tilted)
            {
                // Both angles come from the particle's seed, so it keeps the same tilt from one
                // update to the next.
                const uint32_t seed = ps.randomSeed.data()[i];
                const float a = (SeededRandom01(seed, 4009109419u) - 0.5f) * k.ax;
                const float b = (SeededRandom01(seed, 2302105912u) - 0.5f) * k.az;
                ForceFieldSinCos(a, tilt.sa, tilt.ca);
                ForceFieldSinCos(b, tilt.sb, tilt.cb);
                tilt.Apply(q, out.local[l]);
            }
            else
                std::copy(q, q + 3, out.local[l]);
            const float* pl = out.local[l];
            const float d = ShapeDistance<Shape>(pl);
            out.d[l] = d;
            // The distance is capped at the end of the range and the result floored at 0, so the
            // curves are read between 0 and 1. A degenerate range reads them at 1.
            out.nd[l] = k.degenerateRange
                ? 1.0f
                : std::max((std::min(d, p.rangeEnd) * k.invEnd - k.startOverEnd) * k.ramp, 0.0f);
            // Both ends of the range count as inside. The hemisphere also needs a local y of at
            // least 0, and the cylinder a height strictly below half its length.
            bool outside = d > p.rangeEnd || p.rangeStart > d;
            if constexpr (Shape == kForceFieldHemisphere)
                outside = outside || pl[1] < 0.0f;
            if constexpr (Shape == kForceFieldCylinder)
                outside = outside || std::fabs(pl[1]) >= k.halfLength;
            out.inside[l] = !outside;
            any = any || !outside;
        }
        return any;
    }

    float ParticleSize(const ParticleSystemParticles& ps, size_t i)
    {
        const ParticleFloatArray* sizes = ps.usesSize ? ps.size : ps.startSize;
        // With separate axis sizes the largest one counts: 1, 3 and 2 give 3.
        float s = sizes[0].data()[i];
        if (ps.uses3DSize)
            s = std::max(s, std::max(sizes[1].data()[i], sizes[2].data()[i]));
        return s;
    }

    // Works on a copy of the velocities and applies the forces in a fixed order. The order
    // matters: rotation and vector field blend towards a target what the earlier forces have
    // produced, and drag then slows the sum. Positions are not touched, so the located lanes hold
    // for all forces. Lanes outside the field keep their velocity.
    template<int Shape>
    void FieldBatch(ParticleSystemParticles& ps, size_t j, const float toField[12], const float toSim[12],
        const ForceFieldParameters& p, const FieldConstants& k, const FieldCurves& curves,
        const MinMaxCurveLoopParams& multiplier, const float dt[4])
    {
        FieldLanes lanes;
        if (!LocateLanes<Shape>(ps, j, toField, p, k, lanes))
            return;
        float m[4];
        Multiplier4(multiplier, ps, j, m);
        const V nd = V::Load(lanes.nd);
        float vel[4][3];
        for (int l = 0; l < 4; ++l)
            for (int c = 0; c < 3; ++c)
                vel[l][c] = ps.velocity[c].data()[j + l];

        if (k.direction)
        {
            float r[3][4];
            for (int l = 0; l < 4; ++l)
            {
                // The three draws serve x, y and z in that order, so changing the order would give
                // existing seeds other forces.
                SeededRandomStream stream(ps.randomSeed.data()[j + l], 1237991361u);
                for (int a = 0; a < 3; ++a)
                    r[a][l] = stream.DrawFloat();
            }
            float fx[4], fy[4], fz[4];
            EvaluateCurve(curves.x, nd, V::Load(r[0])).Store(fx);
            EvaluateCurve(curves.y, nd, V::Load(r[1])).Store(fy);
            EvaluateCurve(curves.z, nd, V::Load(r[2])).Store(fz);
            for (int l = 0; l < 4; ++l)
            {
                if (!lanes.inside[l])
                    continue;
                const float f[3] = {fx[l], fy[l], fz[l]};
                float w[3];
                ApplyAxes(toSim, f, w);
                const float s = m[l] * dt[l];
                for (int c = 0; c < 3; ++c)
                    vel[l][c] += s * w[c];
            }
        }
        if (k.gravity)
        {
            float g[4];
            EvaluateCurve(curves.gravity, nd, Random4(ps, j, 4031626155u)).Store(g);
            for (int l = 0; l < 4; ++l)
            {
                if (!lanes.inside[l])
                    continue;
                // Dropping the height makes the pull in a cylinder point at the axis instead of
                // the centre.
                float q[3] = {lanes.local[l][0], Shape == kForceFieldCylinder ? 0.0f : lanes.local[l][1],
                    lanes.local[l][2]};
                // The local point is tilted while toSim expects the field's own axes, so the tilt
                // is taken out first.
                if (k.tilted)
                {
                    float back[3];
                    lanes.tilt[l].Undo(q, back);
                    std::copy(back, back + 3, q);
                }
                float w[3], u[3];
                ApplyAxes(toSim, q, w);
                Normalize3(w, u);
                // The unit vector points away from the centre. Beyond the focus the push is
                // therefore inward, and closer in it is outward: with the focus at 6, particles at
                // 8 and at 4 both head for 6.
                const float sign = k.focus > lanes.d[l] ? -1.0f : 1.0f;
                const float s = -(m[l] * g[l]) * sign;
                for (int c = 0; c < 3; ++c)
                    vel[l][c] += u[c] * s;
            }
        }
        if (k.rotation)
        {
            float s[4], a[4];
            EvaluateCurve(curves.rotationSpeed, nd, Random4(ps, j, 3216020310u)).Store(s);
            EvaluateCurve(curves.rotationAttraction, nd, Random4(ps, j, 2703899322u)).Store(a);
            for (int l = 0; l < 4; ++l)
            {
                if (!lanes.inside[l])
                    continue;
                // This tangent is at right angles to the local point and circles the y axis: (1,
                // 0, 0) gives (0, 0, -1).
                float t[3] = {lanes.local[l][2], 0.0f, -lanes.local[l][0]};
                if (k.tilted)
                {
                    float back[3];
                    lanes.tilt[l].Undo(t, back);
                    std::copy(back, back + 3, t);
                }
                float w[3], u[3];
                ApplyAxes(toSim, t, w);
                Normalize3(w, u);
                // The share of the gap to the target velocity that is closed. From 0 towards 4, a
                // blend of 0.25 gives 1.
                const float blend = m[l] * a[l];
                for (int c = 0; c < 3; ++c)
                    vel[l][c] += (m[l] * s[l] * u[c] - vel[l][c]) * blend;
            }
        }
        if (k.vectorField)
        {
            float s[4], a[4];
            EvaluateCurve(curves.fieldSpeed, nd, Random4(ps, j, 106142719u)).Store(s);
            EvaluateCurve(curves.fieldAttraction, nd, Random4(ps, j, 18594548u)).Store(a);
            const int dims[3] = {p.vectorFieldWidth, p.vectorFieldHeight, p.vectorFieldDepth};
            for (int l = 0; l < 4; ++l)
            {
                if (!lanes.inside[l])
                    continue;
                int cell[3];
                for (int c = 0; c < 3; ++c)
                {
                    // Maps -rangeEnd..rangeEnd to the cells. With a range of 5 and 16 cells, 2.5
                    // gives (0.25 + 0.5) * 16 = 12. The far edge gives 16 and is clamped to 15,
                    // and a NaN lands in cell 0. The nearest cell is used without interpolation.
                    const float f = (lanes.local[l][c] * k.voxelScale + 0.5f) * float(dims[c]);
                    cell[c] = !(f > 0.0f) ? 0 : (f >= float(dims[c]) ? dims[c] - 1 : int(f));
                }
                // x runs fastest, then y, then z: cell (1, 2, 3) of a 4x4x4 volume is 1 + 4 * (2 +
                // 4 * 3) = 57.
                const ColorRGBAf& voxel = p.vectorFieldVoxels[size_t(cell[0]) +
                    size_t(dims[0]) * (size_t(cell[1]) + size_t(dims[1]) * cell[2])];
                const float v[3] = {voxel.r, voxel.g, voxel.b};
                float w[3];
                ApplyAxes(toSim, v, w);
                const float blend = m[l] * a[l];
                for (int c = 0; c < 3; ++c)
                    vel[l][c] += (s[l] * w[c] - vel[l][c]) * blend;
            }
        }
        if (k.drag)
        {
            float dc[4];
            EvaluateCurve(curves.drag, nd, Random4(ps, j, 1698360562u)).Store(dc);
            for (int l = 0; l < 4; ++l)
            {
                if (!lanes.inside[l])
                    continue;
                const size_t i = j + l;
                float w[3];
                for (int c = 0; c < 3; ++c)
                    w[c] = vel[l][c] + ps.animatedVelocity[c].data()[i];
                const float q = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
                const float speed = q > 0.0f ? std::sqrt(q) : 0.0f;
                float sizeFactor = 1.0f;
                if (p.multiplyDragBySize)
                {
                    const float half = ParticleSize(ps, i) * 0.5f;
                    // The area of a circle whose diameter is the particle size.
                    sizeFactor = 3.14159274f * half * half;
                }
                const float velocityFactor = p.multiplyDragByVelocity ? q : 1.0f;
                // With the other factors at 1, a step of 0.02 and a speed of 5, the loss is 0.02 *
                // 25 = 0.5, which leaves 4.5 and a scale of 0.9. The floor at 0 lets drag stop a
                // particle but not reverse it.
                const float loss = m[l] * dt[l] * dc[l] * sizeFactor * velocityFactor;
                const float newSpeed = std::max(speed - loss, 0.0f);
                const float scale = speed > 1.0e-15f ? newSpeed / speed : 0.0f;
                for (int c = 0; c < 3; ++c)
                    vel[l][c] = w[c] * scale - ps.animatedVelocity[c].data()[i];
            }
        }
        for (int l = 0; l < 4; ++l)
            for (int c = 0; c < 3; ++c)
                ps.velocity[c].data()[j + l] = vel[l][c];
    }

    template<int Shape>
    void ForceFieldKernel(ParticleSystemParticles& ps, size_t first, size_t end, const float toField[12],
        const float toSim[12], const ForceFieldParameters& p, const float dt[4], const MinMaxCurve& multiplier)
    {
        if (p.rangeEnd == 0.0f)
            return;
        const FieldConstants k(p);
        const FieldCurves curves(p);
        const MinMaxCurveLoopParams m(multiplier);
        // Batches are whole: a range of 0 to 6 also touches particles 6 and 7. The arrays must
        // therefore be readable and writable up to the end of the last group of four.
        for (size_t j = first; j < end; j += 4)
            FieldBatch<Shape>(ps, j, toField, toSim, p, k, curves, m, dt);
    }

    void To3x4(const Matrix4x4f& m, float out[12])
    {
        // Stores the matrix column by column without its bottom row, so the translation ends up in
        // entries 9 to 11.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                out[c * 3 + r] = m.Get(r, c);
    }

    // Box (centre, extents) against a sphere, strictly.
    bool BoxTouchesSphere(const Vector3f& centre, const Vector3f& extents, const Vector3f& sphere, float radius)
    {
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            // The gap between box and sphere centre along one axis, 0 when the centre lies within
            // the box's span. With a gap of 3, a radius of 3 does not count as touching.
            const float e = std::max(std::fabs((&sphere.x)[c] - (&centre.x)[c]) - (&extents.x)[c], 0.0f);
            sum += e * e;
        }
        return radius * radius > sum;
    }
}

void ForceFieldSinCos(float angle, float& sine, float& cosine)
{
    ParticleSinCos(angle, sine, cosine);
}

// The strength must already contain the time step. Its four entries belong to the lanes and are
// reused for each batch.
void ApplyDirectionalWind(ParticleSystemParticles& ps, size_t first, size_t end, const float direction[3],
    const float strength[4], const MinMaxCurve& multiplier)
{
    const MinMaxCurveLoopParams params(multiplier);
    for (size_t j = first; j < end; j += 4)
    {
        float m[4];
        Multiplier4(params, ps, j, m);
        for (int l = 0; l < 4; ++l)
            for (int c = 0; c < 3; ++c)
                ps.velocity[c].data()[j + l] += direction[c] * (strength[l] * m[l]);
    }
}

void ApplySphericalWind(ParticleSystemParticles& ps, size_t first, size_t end, const float centre[3],
    const float strength[4], const MinMaxCurve& multiplier, float radius)
{
    const MinMaxCurveLoopParams params(multiplier);
    const float invRadius = 1.0f / radius;
    for (size_t j = first; j < end; j += 4)
    {
        float m[4];
        Multiplier4(params, ps, j, m);
        for (int l = 0; l < 4; ++l)
        {
            const size_t i = j + l;
            float v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = ps.position[c].data()[i] - centre[c];
            const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            // A particle at the centre has no direction to be pushed in, and the division by the
            // length below would fail.
            if (!(q > 1.0e-30f))
                continue;
            const float length = std::sqrt(q);
            const float f = std::min(std::max(length * invRadius, 0.0f), 1.0f);
            // The force fades with the square of the distance: half the radius leaves 0.75, the
            // radius and beyond leave 0. Dividing by the length here normalises v in the same
            // step.
            const float s = strength[l] * m[l] * (1.0f - f * f) / length;
            for (int c = 0; c < 3; ++c)
                ps.velocity[c].data()[i] += v[c] * s;
        }
    }
}

// Turns the runtime shape into a template argument, so the particle loops carry no shape tests. A
// shape not listed applies no force.
void ApplyForceField(ParticleSystemParticles& ps, size_t first, size_t end, const float toField[12],
    const float toSimulation[12], const ForceFieldParameters& parameters, const float dt[4],
    const MinMaxCurve& multiplier)
{
    switch (parameters.shape)
    {
        case kForceFieldSphere:
            ForceFieldKernel<kForceFieldSphere>(ps, first, end, toField, toSimulation, parameters, dt, multiplier);
            break;
        case kForceFieldHemisphere:
            ForceFieldKernel<kForceFieldHemisphere>(ps, first, end, toField, toSimulation, parameters, dt, multiplier);
            break;
        case kForceFieldCylinder:
            ForceFieldKernel<kForceFieldCylinder>(ps, first, end, toField, toSimulation, parameters, dt, multiplier);
            break;
        case kForceFieldBox:
            ForceFieldKernel<kForceFieldBox>(ps, first, end, toField, toSimulation, parameters, dt, multiplier);
            break;
        default: break;
    }
}

void ExternalForcesModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    const ModuleUpdateContext& context, ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4]) const
{
    // Written as a negated comparison so that a NaN multiplier also ends here, along with zero and
    // negative ones.
    if (!(multiplierCurve.scalar > 0.0f) || first >= end || context.forceSources.empty())
        return;
    const bool world = settings.moveWithTransform == 1;
    // Bounds not yet measured (no update so far) cull nothing.
    const bool bounded = state.boundsMin.x <= state.boundsMax.x && state.boundsMin.y <= state.boundsMax.y &&
        state.boundsMin.z <= state.boundsMax.z;
    Vector3f centre = (state.boundsMin + state.boundsMax) * 0.5f;
    Vector3f extents = (state.boundsMax - state.boundsMin) * 0.5f;
    if (bounded && !world)
    {
        const Matrix4x4f& m = state.localToWorld;
        const Vector3f e = extents;
        centre = m.MultiplyPoint3(centre);
        // Summing absolute matrix entries gives the axis-aligned box around the rotated one.
        // Extents of 1 turned by 45 degrees about z become about 1.41 in x and y.
        for (int r = 0; r < 3; ++r)
            (&extents.x)[r] = std::fabs(m.Get(r, 0)) * e.x + std::fabs(m.Get(r, 1)) * e.y +
                std::fabs(m.Get(r, 2)) * e.z;
    }
    // Lead between world and simulation space. They are the identity when the particles already
    // live in world space.
    Matrix4x4f w2s, s2w;
    if (world)
    {
        w2s.SetIdentity();
        s2w.SetIdentity();
    }
    else
    {
        w2s = state.worldToLocal;
        s2w = state.localToWorld;
    }
    for (const ExternalForceSource& source : context.forceSources)
    {
        if (source.shape == -1)
        {
            float strength[4];
            for (int l = 0; l < 4; ++l)
                strength[l] = dt[l] * source.windStrength;
            // The centre and direction go into simulation space for the kernels, while the culling
            // test below compares world-space bounds with the world position.
            const Vector3f c = w2s.MultiplyPoint3(source.transform.GetPosition());
            const Vector3f d = w2s.MultiplyVector3(source.transform.GetAxisZ());
            if (source.windMode == kWindZoneDirectional)
                ApplyDirectionalWind(ps, first, end, &d.x, strength, multiplierCurve);
            else if (source.windMode == kWindZoneSpherical &&
                (!bounded || BoxTouchesSphere(centre, extents, source.transform.GetPosition(), source.windRadius)))
                ApplySphericalWind(ps, first, end, &c.x, strength, multiplierCurve, source.windRadius);
            continue;
        }
        Matrix4x4f inverse, toField, toSim;
        InvertMatrix3x4(source.transform, inverse);
        // Particles go from simulation space through world space into the field's local space;
        // toSim leads back the same way.
        MultiplyMatrices4x4(inverse, s2w, toField);
        MultiplyMatrices4x4(w2s, source.transform, toSim);
        const Vector3f scale = source.transform.GetLossyScale();
        // The culling radius in world units, from the largest axis scale. Absolute values keep
        // mirrored scales working: a range of 5 with scale (1, -2, 1) gives 10.
        const float radius = source.parameters->rangeEnd *
            std::max(std::max(std::fabs(scale.x), std::fabs(scale.y)), std::fabs(scale.z));
        if (bounded && !BoxTouchesSphere(centre, extents, source.transform.GetPosition(), radius))
            continue;
        float f[12], s[12];
        To3x4(toField, f);
        To3x4(toSim, s);
        ApplyForceField(ps, first, end, f, s, *source.parameters, dt, multiplierCurve);
    }
}

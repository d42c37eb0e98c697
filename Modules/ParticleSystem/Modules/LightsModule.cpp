/*
 * Attaches lights to chosen particles and hands the visible ones to light culling. PrepareUpdate
 * takes a reference to the template light, ChooseParticles flags the particles that carry a light,
 * and Update then builds one copy of the template per flagged particle. While a scene is culled,
 * CollectParticleSystemLights finds the visible particle systems and calls AddVisibleLights on
 * each. Lights are reference counted and pooled: one goes back to the free list only when this
 * module is its sole holder, so other passes can keep using it across updates.
 */
#include "Modules/ParticleSystem/Modules/LightsModule.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    constexpr float kMinimumLightValue = 0.000001f;

    // Local-to-world of a particle light at p: a point light only moves; the others face along the
    // particle's motion (x for a particle at rest), turned into world space by m.
    void PlaceLight(SharedLightData& out, const Matrix4x4f& m, const ParticleSystemParticles& ps, size_t i)
    {
        const Vector3f p = m.MultiplyPoint3(
            Vector3f(ps.position[0].data()[i], ps.position[1].data()[i], ps.position[2].data()[i]));
        Matrix4x4f localToWorld;
        if (out.m_Type == kLightPoint)
            localToWorld.SetTranslate(p);
        else
        {
            // Both velocity parts count, so the light faces the way the particle really moves.
            Vector3f d(ps.velocity[0].data()[i] + ps.animatedVelocity[0].data()[i],
                ps.velocity[1].data()[i] + ps.animatedVelocity[1].data()[i],
                ps.velocity[2].data()[i] + ps.animatedVelocity[2].data()[i]);
            const float length = Magnitude(d);
            d = length > 0.00001f ? d / length : Vector3f(1.0f, 0.0f, 0.0f);
            const Vector3f forward = m.MultiplyVector3(d);
            Quaternionf q = Quaternionf::identity;
            // Looking along the y axis leaves no usable rotation with y as up, so x is tried as
            // the up vector instead.
            if (!LookRotationToQuaternion(forward, Vector3f(0.0f, 1.0f, 0.0f), &q))
                LookRotationToQuaternion(forward, Vector3f(1.0f, 0.0f, 0.0f), &q);
            localToWorld.SetTR(p, q);
        }
        // A singular matrix inverts to zeros.
        Matrix4x4f worldToLocal;
        InvertMatrix3x4(localToWorld, worldToLocal);
        out.SetTransform(localToWorld, worldToLocal);
    }

    // The particle's drawn colour: its own times the colour over lifetime and by speed.
    ColorRGBA32 ParticleLightColor(const ParticleSystemModuleSet& modules, const ParticleSystemParticles& ps, size_t i)
    {
        ColorRGBA32 c = UnpackParticleColor32(ps.color.data()[i]);
        if (!modules.color.enabled && !modules.colorBySpeed.enabled)
            return c;
        // The colour modules work on a record, so one is rebuilt from the store with the fields
        // copied here. An inverse lifetime of 0.2 and an age of 25 percent give a lifetime of 5
        // with 3.75 remaining.
        Particle record{};
        record.randomSeed = ps.randomSeed.data()[i];
        record.startLifetime = 1.0f / ps.invStartLifetime.data()[i];
        record.remainingLifetime = record.startLifetime * (1.0f - ps.agePercent.data()[i] * 0.01f);
        for (int k = 0; k < 3; ++k)
        {
            record.velocity[k] = ps.velocity[k].data()[i];
            record.animatedVelocity[k] = ps.animatedVelocity[k].data()[i];
        }
        if (modules.color.enabled)
            modules.color.EvaluateSingle(record, c);
        if (modules.colorBySpeed.enabled)
            modules.colorBySpeed.MultiplyColor(record, c);
        return c;
    }

    // The range factor of the particle's size.
    float SizeFactor(const ParticleSystemParticles& ps, size_t i, bool mesh)
    {
        // Falls back to the start size when the store keeps no current size.
        const ParticleFloatArray* size = ps.usesSize ? ps.size : ps.startSize;
        float e = size[0].data()[i];
        if (!ps.uses3DSize)
            return e;
        e *= size[1].data()[i];
        // The geometric mean of the axes: 2 and 8 give 4 for a flat particle, and a mesh with z =
        // 4 as well gives the cube root of 64, again 4.
        return mesh ? std::cbrt(e * size[2].data()[i]) : std::sqrt(e);
    }

    float LightReach(const SharedLightData& light)
    {
        // Area lights are measured by their bounding radius, other types by their range.
        return light.m_Type == kLightRectangle || light.m_Type == kLightDisc ? light.boundingRadius : light.m_Range;
    }
}

LightsModule::LightsModule(MemLabelId label)
    : light()
    , ratio(0.0f)
    , randomDistribution(true)
    , useParticleColor(true)
    , sizeAffectsRange(true)
    , alphaAffectsIntensity(true)
    , rangeCurve(label)
    , intensityCurve(label)
    , maxLights(20)
    , random(0)
    , ratioAccumulator(0.0f)
    , m_Active(kMemParticles)
    , m_Free(kMemParticles)
    , m_FreeHead(0)
    , m_Template(nullptr)
    , m_TemplateLightID(0)
    , m_MeshParticles(false)
{
    // Ends in ReleaseAll, which reads the template pointer and both lists, so those members must
    // be initialised before this call.
    ResetDefaults();
}

LightsModule::~LightsModule()
{
    ReleaseAll();
}

void LightsModule::ResetDefaults()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = true;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    rangeCurve.Reset(kMMCScalar, 1.0f);
    intensityCurve.Reset(kMMCScalar, 1.0f);
    maxLights = 20;
    ratioAccumulator = 0.0f;
    m_TemplateLightID = 0;
    ReleaseAll();
}

void LightsModule::SeedRandom(const ParticleSystemReadOnlyState& settings)
{
    random.SetSeed(settings.randomSeed);
    // The carried fraction restarts with the seed, so a replay picks the same particles in both
    // distribution modes.
    ratioAccumulator = 0.0f;
}

void LightsModule::PrepareUpdate(bool meshParticles)
{
    m_MeshParticles = meshParticles;
    // The reference is dropped and taken afresh each time, so a light that was swapped or removed
    // is noticed here.
    if (m_Template != nullptr)
    {
        m_Template->Release();
        m_Template = nullptr;
    }
    Light* source = light;
    if (source == nullptr || source->GetSharedData() == nullptr)
        return;
    m_Template = source->GetSharedData();
    m_Template->AddRef();
    // A different source light makes the pooled copies useless, so they are let go. With no source
    // the ID is kept, and the pool survives if the same light comes back.
    if (source->GetInstanceID() != m_TemplateLightID)
    {
        ReleaseLists();
        m_TemplateLightID = source->GetInstanceID();
    }
}

void LightsModule::ChooseParticles(ParticleSystemParticles& ps, size_t first, size_t n)
{
    if (!ps.usesLightFlags)
        return;
    const size_t end = std::min(ps.array_size(), ps.lightFlags.size());
    size_t left = n;
    for (size_t p = first; p < end; ++p)
    {
        bool lit = false;
        // The test for 0 keeps a draw of exactly 0 from lighting a particle, and it also means
        // that no draw is made at that ratio.
        if (randomDistribution)
            lit = ratio != 0.0f && random.GetFloat() <= ratio;
        else if (left > 0)
        {
            --left;
            // Spreads lights evenly: at a ratio of 0.25, every fourth particle is lit. The
            // remainder carries over to the next call. Only the first n particles count; any after
            // them are set unlit.
            ratioAccumulator += ratio;
            if (ratioAccumulator >= 1.0f)
            {
                lit = true;
                ratioAccumulator -= 1.0f;
            }
        }
        ps.lightFlags[p] = lit;
    }
}

SharedLightData* LightsModule::TakeLight()
{
    SharedLightData* taken;
    if (m_FreeHead < m_Free.size())
    {
        // Moving the head forward avoids shifting the list for each light taken; RecycleLights
        // erases the used front later. The settings are copied again because the template may have
        // changed since the light was last used.
        taken = m_Free[m_FreeHead++];
        taken->CopySettingsFrom(*m_Template);
    }
    else
    {
        taken = LUDEX_NEW(SharedLightData, kMemParticles)(*m_Template, SharedLightData::CopyTag());
        taken->label = kMemParticles;
        taken->instanceID = Object::AllocateNextInstanceID();
    }
    if (m_FreeHead == m_Free.size())
    {
        m_Free.clear();
        m_FreeHead = 0;
    }
    // The active list now owns the module's reference, so the caller must not release the returned
    // light.
    m_Active.push_back(taken);
    return taken;
}

void LightsModule::Update(const ParticleSystemModuleSet& modules, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state, const ParticleSystemParticles& ps, size_t first, size_t end)
{
    // Comes before the early return, so unshared lights from the last update leave the active list
    // even when there is no template any more.
    RecycleLights();
    if (m_Template == nullptr || !ps.usesLightFlags)
        return;
    const SharedLightData& t = *m_Template;
    // With moveWithTransform at 1 the particles are already in world space.
    const Matrix4x4f m = settings.moveWithTransform == 1 ? Matrix4x4f::identity : state.localToWorld;
    const Vector3f& s = state.emitterScale;
    // The cube root of the volume turns a three-axis scale into one factor: (1, 2, 4) gives 2. The
    // absolute value allows for mirrored emitters, and the floor keeps the range from collapsing
    // to zero.
    const float scale = std::max(std::cbrt(std::fabs(s.x * s.y * s.z)), 0.00001f);
    const bool mesh = ps.uses3DSize && m_MeshParticles;
    end = std::min({end, ps.array_size(), ps.lightFlags.size()});
    for (size_t i = first; i < end; ++i)
    {
        if (!ps.lightFlags[i])
            continue;
        SharedLightData& out = *TakeLight();
        PlaceLight(out, m, ps, i);
        const uint32_t seed = ps.randomSeed.data()[i];
        // An infinite inverse lifetime counts as age 0, so the curves are read at their start.
        const float age = std::isfinite(ps.invStartLifetime.data()[i]) ? ps.agePercent.data()[i] * 0.01f : 0.0f;
        // The seed gives each particle a lasting factor, and the separate offsets keep range and
        // intensity independent of each other.
        const float rv = rangeCurve.Evaluate(age, SeededRandom01(seed, ParticleRandomOffset::kLightRange));
        const float ic = intensityCurve.Evaluate(age, SeededRandom01(seed, ParticleRandomOffset::kLightIntensity));
        out.m_Intensity = ic * t.m_Intensity;
        if (useParticleColor || alphaAffectsIntensity)
        {
            const ColorRGBA32 c = ParticleLightColor(modules, ps, i);
            // Replaces the template's colour rather than tinting it; without this option the
            // copied colour stays.
            if (useParticleColor)
                out.m_Color = ColorRGBAf(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f,
                    float(c.a) / 255.0f);
            if (alphaAffectsIntensity)
                out.m_Intensity *= float(c.a) / 255.0f;
        }
        const float size = sizeAffectsRange ? SizeFactor(ps, i, mesh) : 1.0f;
        out.m_Range = scale * rv * size * t.m_Range;
    }
}

void LightsModule::RecycleLights()
{
    if (m_FreeHead > 0)
    {
        m_Free.erase(m_Free.begin(), m_Free.begin() + ptrdiff_t(m_FreeHead));
        m_FreeHead = 0;
    }
    // Compacts the list in place. kept never passes the read position, so no unread entry is
    // overwritten.
    size_t kept = 0;
    for (SharedLightData* held : m_Active)
    {
        // A count of 1 means only this module holds the light. The acquire load makes sure that
        // what another thread did before dropping its reference is complete before the light is
        // reused.
        if (held->refCount.load(std::memory_order_acquire) == 1)
            m_Free.push_back(held);
        else
            m_Active[kept++] = held;
    }
    m_Active.resize_uninitialized(kept);
}

void LightsModule::ReleaseLists()
{
    for (SharedLightData* held : m_Active)
        held->Release();
    // Entries before the head were already moved to the active list and released above; starting
    // at 0 would release them twice.
    for (size_t i = m_FreeHead; i < m_Free.size(); ++i)
        m_Free[i]->Release();
    m_Active.clear();
    m_Free.clear();
    m_FreeHead = 0;
}

void LightsModule::ReleaseAll()
{
    if (m_Template != nullptr)
    {
        m_Template->Release();
        m_Template = nullptr;
    }
    ReleaseLists();
}

void LightsModule::AddVisibleLights(LightCullingContext& context, const CullResults& results,
    dynamic_array<ActiveLight>& out, int32_t& counter, int32_t type)
{
    // Every light here is a copy of the template, so one test of type and layers settles it for
    // the whole list.
    if (m_Template == nullptr || m_Template->m_Type != type ||
        !IsLightEnabledForLayers(*m_Template, context.cullingMask))
        return;
    // The limit applies to lights examined, not to lights found visible, so culled ones use it up
    // as well. A negative limit counts as 0.
    const size_t walked = std::min(m_Active.size(), size_t(std::max(maxLights, 0)));
    for (size_t k = 0; k < walked; ++k)
    {
        SharedLightData& candidate = *m_Active[k];
        if (LightReach(candidate) < kMinimumLightValue || candidate.m_Intensity < kMinimumLightValue)
            continue;
        // A light another pass holds was refreshed by it and has not changed since; render jobs may read it.
        if (candidate.refCount.load(std::memory_order_acquire) == 1)
            candidate.Precalc();
        LightCullScratch scratch;
        bool visible = false;
        CullParticleLight(results, candidate, scratch, visible);
        if (!visible)
            continue;
        // The caller's counter grows with each entry appended to the output, so the two stay in
        // step.
        ++counter;
        FillActiveLight(results, context, scratch, candidate, out.emplace_back());
    }
}

void CollectParticleSystemLights(int32_t type, LightCullingContext& context, CullResults& results)
{
    // Every type other than spot is counted with the point lights.
    int32_t& counter = type == kLightSpot ? context.callbackSpotCount : context.callbackPointCount;
    const int32_t lists = std::min(results.output.count, int32_t(kSceneRendererListCount));
    for (int32_t l = 0; l < lists; ++l)
    {
        const IndexList& visible = results.output.visible[l];
        const SceneNode* nodes = results.rendererLists[l].nodes;
        for (int32_t i = 0; i < visible.size; ++i)
        {
            BaseRenderer* renderer = nodes[visible.indices[i]].renderer;
            // The type check is what makes the static_cast below valid.
            if (renderer == nullptr || renderer->GetRendererType() != kRendererParticleSystem)
                continue;
            GameObject* go = static_cast<ParticleSystemRenderer*>(renderer)->GetGameObjectPtr();
            ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (system == nullptr || !system->GetModules().lights.enabled)
                continue;
            // The lights are built by the system's update job.
            if (system->IsJobPending())
                ParticleSystem::SyncJobs(*system, false);
            system->GetModules().lights.AddVisibleLights(context, results, context.callbackLights, counter, type);
        }
    }
}

/*
 * Routes transform changes to the renderers that depend on them. Registering a type gives it a
 * system bit in the transform change dispatch, adding a renderer turns that bit on for its
 * transform, and changes gather as bits in the transform's hierarchy. An update prepares job data
 * for each type, lets the dispatch visit the changed transforms and then finishes the data. One
 * renderer can also be brought up to date by itself through the type's job, which clears its
 * change bits by hand. A type has to be registered before its renderers are added, as AddRenderer
 * does nothing otherwise.
 */
#include "Runtime/Graphics/RendererUpdateManager.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/RuntimeStatic.h"

static RuntimeStatic<RendererUpdateManager> s_RendererUpdateManager(kMemRenderer, 16, "Renderers",
    "RendererUpdateManager");

RendererUpdateManager& GetRendererUpdateManager()
{
    return *s_RendererUpdateManager;
}

namespace
{
    const char* const kRendererTypeNames[kRendererTypeCount] = {"Unknown", "MeshRenderer", "SkinnedMeshRenderer",
        "SpriteRenderer", "TilemapRenderer", "TrailRenderer", "LineRenderer", "ParticleSystemRenderer",
        "BillboardRenderer", "SpriteMask", "SpriteShapeRenderer", "VFXRenderer", "IntermediateRenderer",
        "BatchRendererGroup", "QuadTreeBatchedNodeRenderer", "IntermediateInstancedBatched"};

    // One type's job and job data: the dispatch's visit jobs hand the changed transforms straight
    // to the type's job, in batches, from several workers at once.
    struct RendererTypeUpdate
    {
        RendererUpdateManager::JobCallback job = nullptr;
        RendererUpdateJobData* data = nullptr;
    };

    // Adapts the dispatch's untyped user data to the type's own job. The update it points to lives
    // in the stack frame of UpdateTypes, so a visit must be over before that method returns.
    void RunRendererTypeJob(void* userData, uint32_t jobIndex, const TransformAccess* accesses, const uint64_t* masks,
        uint32_t count)
    {
        const RendererTypeUpdate& update = *static_cast<const RendererTypeUpdate*>(userData);
        update.job(update.data, jobIndex, accesses, masks, count);
    }

    bool IsValidRendererType(int32_t type)
    {
        return type >= 0 && type < kRendererTypeCount;
    }
}

const char* RendererUpdateManager::GetRendererTypeName(int32_t type)
{
    return IsValidRendererType(type) ? kRendererTypeNames[type] : "Unknown";
}

RendererUpdateManager::RendererUpdateManager() : m_DirtyMask(0), m_FrameIndex(0)
{
    for (RendererTypeEntry& entry : m_Entries)
        entry = RendererTypeEntry{false, nullptr, -1, 0, nullptr, nullptr, nullptr, nullptr};
}

void RendererUpdateManager::RegisterRendererType(RendererType type, uint64_t extraInterestMask, JobCallback job,
    PrepareAllCallback prepareAll, PrepareOneCallback prepareOne, FinishCallback finish)
{
    if (!IsValidRendererType(type))
        return;
    RendererTypeEntry& entry = m_Entries[type];
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Registering a type again first gives back its old change system, so a type never holds two.
    if (entry.systemIndex != -1)
        dispatch.UnregisterSystem(entry.systemIndex);
    entry.job = job;
    entry.prepareAll = prepareAll;
    entry.prepareOne = prepareOne;
    entry.finish = finish;
    entry.systemIndex = dispatch.RegisterSystem(kRendererTypeNames[type], 15);
    // The type's own bit joins the extra ones it asked for: system index 5 and an extra mask of
    // 0x1 give 0x21. A negative index means there is no system and cannot be used as a shift
    // count.
    entry.systemMask = extraInterestMask | (entry.systemIndex >= 0 ? uint64_t(1) << entry.systemIndex : 0);
    entry.registered = true;
    // The new system can change which bits SetDirty has to raise, so the mask is fetched again
    // after each registration.
    m_DirtyMask = dispatch.GetChangeMaskForInterests(1u << kInterestRendererUpdate);
}

void RendererUpdateManager::UnregisterAll()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (RendererTypeEntry& entry : m_Entries)
    {
        if (entry.systemIndex != -1)
            dispatch.UnregisterSystem(entry.systemIndex);
        // With the entry reset, adding or removing renderers of this type does nothing until it is
        // registered again.
        entry = RendererTypeEntry{false, nullptr, -1, 0, nullptr, nullptr, nullptr, nullptr};
    }
    m_DirtyMask = dispatch.GetChangeMaskForInterests(1u << kInterestRendererUpdate);
}

void RendererUpdateManager::AddRenderer(Renderer& renderer)
{
    const RendererTypeEntry& entry = m_Entries[renderer.GetRendererType()];
    if (!entry.registered || entry.systemIndex < 0)
        return;
    Transform& transform = renderer.GetTransform();
    const TransformAccess access = transform.GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    // Update jobs are handed transforms, not renderers; this link lets them find the renderer
    // without searching the component list.
    transform.SetSceneRenderer(&renderer);
    GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, entry.systemIndex, true);
    // A new renderer must be computed once even if its transform never moves. This has to follow
    // the interest call, because SetDirty raises only bits the transform is already interested in.
    SetDirty(renderer);
}

void RendererUpdateManager::RemoveRenderer(Renderer& renderer)
{
    const RendererTypeEntry& entry = m_Entries[renderer.GetRendererType()];
    if (!entry.registered || entry.systemIndex < 0)
        return;
    Transform& transform = renderer.GetTransform();
    // Another renderer on the same game object may have taken over the link, so it is cleared only
    // while it still points here.
    if (transform.GetSceneRenderer() == &renderer)
        transform.SetSceneRenderer(nullptr);
    const TransformAccess access = transform.GetTransformAccess();
    if (access.hierarchy != nullptr)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, entry.systemIndex, false);
}

void RendererUpdateManager::SetDirty(Renderer& renderer)
{
    const TransformAccess access = renderer.GetTransform().GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    // Limits the change to systems that watch this transform: a dirty mask of 0x30 and interest
    // bits of 0x12 leave only 0x10 to raise.
    const uint64_t bits = m_DirtyMask & hierarchy.interestedSystems[access.index];
    if (bits == 0)
        return;
    // The transform's bits, the hierarchy's summary of them and the dispatch's queue are updated
    // together; bits set on the transform alone would not queue its hierarchy for a visit.
    hierarchy.changedSystems[access.index] |= bits;
    hierarchy.anyChanged |= bits;
    GetTransformChangeDispatch().QueueHierarchy(hierarchy);
}

void RendererUpdateManager::UpdateTypes(RendererScene& scene, int32_t first, int32_t last)
{
    // Types that are skipped below keep null data, which is what the two later loops test.
    RendererTypeUpdate updates[kRendererTypeCount];
    for (int32_t t = first; t <= last; ++t)
    {
        const RendererTypeEntry& entry = m_Entries[t];
        if (!entry.registered || entry.prepareAll == nullptr || entry.job == nullptr)
            continue;
        // Records live on this thread's temporary stack: prepare and finish both run here.
        RendererUpdateJobData* data = entry.prepareAll(scene, kMemTempAlloc);
        if (data == nullptr)
            continue;
        // Written after the prepare callback returns, so these values replace whatever it put in
        // the header.
        data->frameIndex = m_FrameIndex;
        data->systemBit = entry.systemIndex >= 0 ? uint64_t(1) << entry.systemIndex : 0;
        updates[t].job = entry.job;
        updates[t].data = data;
    }
    // Every type's job data exists before the first visit; each visit runs its jobs to the end.
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (int32_t t = first; t <= last; ++t)
        if (updates[t].data != nullptr && m_Entries[t].systemMask != 0)
            dispatch.VisitChangedTransforms(m_Entries[t].systemMask, &RunRendererTypeJob, &updates[t]);
    // Finishing waits until all visits are over. It also runs for a type whose system mask is zero
    // and which was never visited, so its prepared data is still released.
    for (int32_t t = first; t <= last; ++t)
        if (updates[t].data != nullptr && m_Entries[t].finish != nullptr)
            m_Entries[t].finish(updates[t].data, kMemTempAlloc);
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    UpdateTypes(scene, 0, kRendererTypeCount - 1);
}

void RendererUpdateManager::UpdateType(RendererScene& scene, RendererType type)
{
    // The type becomes an array index, so it is checked first; equal bounds then run all three
    // passes for that one entry.
    if (IsValidRendererType(type))
        UpdateTypes(scene, type, type);
}

bool RendererUpdateManager::IsRendererUpToDate(Renderer& renderer) const
{
    const RendererTypeEntry& entry = m_Entries[renderer.GetRendererType()];
    if (!entry.registered)
        return false;
    const TransformAccess access = renderer.GetTransform().GetTransformAccess();
    if (access.hierarchy == nullptr || !access.hierarchy->IsSystemInterested(access.index, entry.systemIndex))
        return false;
    // Extra interest bits count as well as the type's own: with a system mask of 0x21, a pending
    // 0x01 makes the renderer stale, while a pending 0x02 does not.
    return (access.hierarchy->changedSystems[access.index] & entry.systemMask) == 0;
}

void RendererUpdateManager::UpdateSingleRenderer(Renderer& renderer, RendererScene& scene)
{
    const RendererTypeEntry& entry = m_Entries[renderer.GetRendererType()];
    if (!entry.registered || entry.prepareOne == nullptr || entry.job == nullptr)
        return;
    TransformAccess access = renderer.GetTransform().GetTransformAccess();
    if (access.hierarchy == nullptr || IsRendererUpToDate(renderer))
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    RendererUpdateJobData* data = entry.prepareOne(scene, renderer, kMemTempAlloc);
    if (data == nullptr)
        return;
    data->frameIndex = m_FrameIndex;
    data->systemBit = entry.systemIndex >= 0 ? uint64_t(1) << entry.systemIndex : 0;
    // A renderer outside the scene owns no slot in the bounds array, so the job must not be given
    // one to write to.
    if (!renderer.IsInScene())
        data->sceneBounds = nullptr;
    // The pending bits are saved before they are cleared, because the job still needs them as its
    // change mask. Bits of other systems stay set, and so does the hierarchy's summary, since
    // other transforms in it may still be waiting.
    const uint64_t cleared = hierarchy.changedSystems[access.index] & entry.systemMask;
    hierarchy.changedSystems[access.index] &= ~entry.systemMask;
    // The job sees its own system bit even when only an extra bit was pending: a system bit of
    // 0x20 and a cleared 0x01 give 0x21.
    const uint64_t mask = data->systemBit | cleared;
    entry.job(data, 0, &access, &mask, 1);
    if (entry.finish != nullptr)
        entry.finish(data, kMemTempAlloc);
}

void RendererUpdateManager::RunEarlyCallbacks(RendererScene& scene)
{
    for (const RendererTypeEntry& entry : m_Entries)
        if (entry.earlyCallback != nullptr)
            entry.earlyCallback(scene, m_FrameIndex);
}

// The transform interests of playing systems: position, rotation and scale changes, which let the
// renderer's update refresh the system's transforms before its bounds, and the hierarchy interest, by
// which a system whose children change gives its play-on-awake to the systems below it.
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    int32_t s_TRSInterest = -1;
    int32_t s_HierarchyInterest = -1;

    // Down through the children that carry a system, and no further.
    void GivePlayOnAwake(Transform& parent, bool playOnAwake)
    {
        for (int i = 0; i < parent.GetChildrenCount(); ++i)
        {
            Transform& child = parent.GetChild(i);
            GameObject* go = child.GetGameObjectPtr();
            ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (!system)
                continue;
            system->GetReadOnlyState().playOnAwake = playOnAwake;
            GivePlayOnAwake(child, playOnAwake);
        }
    }

    void OnHierarchyChanged(const TransformAccess* accesses, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->owners[accesses[i].index];
            GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
            if (ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr)
                GivePlayOnAwake(*transform, system->GetReadOnlyState().playOnAwake);
        }
    }
}

void ParticleSystem::RegisterTransformInterest()
{
    if (s_TRSInterest < 0)
        s_TRSInterest = GetTransformChangeDispatch().RegisterSystem("gParticleSystemTRSInterest",
            (1u << kInterestTranslation) | (1u << kInterestRotation) | (1u << kInterestScale));
    if (s_HierarchyInterest < 0)
        s_HierarchyInterest = GetTransformHierarchyChangeDispatch().RegisterSystem("gParticleSystemHierarchyInterest",
            kHierarchyEventChildrenChanged, &OnHierarchyChanged);
}

void ParticleSystem::UnregisterTransformInterest()
{
    GetTransformChangeDispatch().UnregisterSystem(s_TRSInterest);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(s_HierarchyInterest);
}

uint64_t ParticleSystem::GetTRSInterestMask()
{
    return s_TRSInterest >= 0 ? uint64_t(1) << s_TRSInterest : 0;
}

void ParticleSystem::SetTransformInterest(bool on)
{
    Transform* transform = m_GameObject ? m_GameObject->QueryComponent<Transform>() : nullptr;
    if (s_HierarchyInterest < 0 || !transform || !transform->HasHierarchy())
        return;
    const TransformAccess access = transform->GetTransformAccessNoSync();
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    if (dispatch.IsSystemInterested(*access.hierarchy, access.index, s_HierarchyInterest) == on)
        return;
    dispatch.SetSystemInterested(*access.hierarchy, access.index, s_HierarchyInterest, on);
    if (s_TRSInterest >= 0)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, s_TRSInterest, on);
}

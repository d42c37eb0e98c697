// What the navigation components share about their transforms: watching a transform for one of
// their change systems, and finding the component of a changed transform.
#pragma once

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

// Turns the system's interest in the transform on or off; markChanged reports the transform as
// changed to the system at once.
inline void SetTransformInterest(Transform& transform, int32_t system, bool interested, bool markChanged)
{
    const TransformAccess access = transform.GetTransformAccess();
    if (!access.hierarchy || system < 0)
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    dispatch.SetSystemInterested(*access.hierarchy, access.index, system, interested);
    if (!markChanged)
        return;
    access.hierarchy->SetChangedSystems(access.index, uint64_t(1) << system, true);
    dispatch.QueueHierarchy(*access.hierarchy);
}

// The component of type T on the game object of a changed transform, null when none.
template<class T>
T* ComponentOfAccess(const TransformAccess& access)
{
    Transform* transform = access.hierarchy ? access.hierarchy->owners[access.index] : nullptr;
    GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
    return go ? go->QueryComponent<T>() : nullptr;
}

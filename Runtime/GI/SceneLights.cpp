/*
 * Tracks which lights changed and turns them into sorted, hashed records. A light that is added or
 * changed only gets its transform marked; Update later collects the marked transforms, runs the
 * installed conversion on their lights in one batch and merges the records into the table.
 * GetLights rebuilds the list from the table when m_Dirty is set, so Update has to run first for
 * recent changes to show. Removal does not wait for Update: it erases from the table at once.
 */
#include "Runtime/GI/SceneLights.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
    SceneLights::LightConversion g_LightConversion = nullptr;

    constexpr uint32_t kExplicitChangeInterest = 1u << kInterestLight;
    constexpr uint32_t kSceneLightsInterests = (1u << kInterestTranslation) | (1u << kInterestRotation) |
        (1u << kInterestScale) | kExplicitChangeInterest;

    const Transform* LightTransform(const Light& light)
    {
        GameObject* go = light.GetGameObjectPtr();
        return go != nullptr ? go->QueryTransform() : nullptr;
    }
}

Hash128 LightDataGI::GetHash() const
{
    uint64_t seed1 = 0, seed2 = 0;
    SpookyHash::Hash128(reinterpret_cast<const uint8_t*>(this) + 4, sizeof(LightDataGI) - 4, &seed1, &seed2);
    return Hash128(seed1, seed2);
}

// The window fades to zero at the range, and the clamp stops a negative value beyond it from
// squaring back to positive. At distance 5 with range 10, d2 is 25 and r2inv 0.01: ratio 0.25,
// window 0.9375, result about 0.0352. The floor on d2 caps the result at 10000.
float LightFalloff::InverseSquaredWindowed(float d2, float r2inv)
{
    const float ratio = d2 * r2inv;
    const float window = std::clamp(1.0f - ratio * ratio, 0.0f, 1.0f);
    return window * window / std::max(d2, 0.0001f);
}

float LightFalloff::InverseSquared(float d2)
{
    return 1.0f / std::max(d2, 0.0001f);
}

// One conversion serves every SceneLights; the previous one is returned so a caller can put it
// back.
SceneLights::LightConversion SceneLights::SetLightConversion(LightConversion conversion)
{
    LightConversion previous = g_LightConversion;
    g_LightConversion = conversion;
    return previous;
}

SceneLights::SceneLights(const char* name, bool realtimeOnly)
    : m_Table(kMemGI), m_Lights(kMemGI), m_RealtimeOnly(realtimeOnly), m_EmptyList(kMemDynamicArray)
{
    char systemName[128];
    std::snprintf(systemName, sizeof(systemName), "%s.%s", name, "m_TCSHandle");
    m_TransformSystem = GetTransformChangeDispatch().RegisterSystem(systemName, kSceneLightsInterests);
}

SceneLights::~SceneLights()
{
    GetTransformChangeDispatch().UnregisterSystem(m_TransformSystem);
}

// Interest is registered before the change is reported, because OnLightChanged ignores a transform
// this system is not interested in.
void SceneLights::OnLightAdded(Light& light)
{
    if (const Transform* transform = LightTransform(light))
    {
        const TransformAccess access = transform->GetTransformAccess();
        if (access.hierarchy != nullptr && m_TransformSystem >= 0)
            GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_TransformSystem, true);
    }
    OnLightChanged(light);
}

void SceneLights::OnLightRemoved(Light& light)
{
    if (const Transform* transform = LightTransform(light))
    {
        const TransformAccess access = transform->GetTransformAccessNoSync();
        if (access.hierarchy != nullptr && m_TransformSystem >= 0)
            GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_TransformSystem, false);
    }
    if (m_Table.erase(light.GetInstanceID()) != 0)
        m_Dirty = true;
}

void SceneLights::OnLightChanged(Light& light)
{
    GameObject* go = light.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    const Transform* transform = go->QueryTransform();
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    TransformHierarchy* hierarchy = access.hierarchy;
    if (hierarchy == nullptr || !hierarchy->IsSystemInterested(access.index, m_TransformSystem))
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // The AND drops systems that are not interested in this transform: a mask of 6 with interest
    // bits 2 leaves 2.
    const uint64_t mask = dispatch.GetChangeMaskForInterests(kExplicitChangeInterest) &
        hierarchy->interestedSystems[access.index];
    hierarchy->changedSystems[access.index] |= mask;
    hierarchy->anyChanged |= mask;
    dispatch.QueueTransformChange(access);
}

// A realtime-only table keeps mode 0, the other kind modes 1 and 2. Mode 3 is kept by neither and
// values above 3 by both.
bool SceneLights::IsRelevant(uint8_t mode) const
{
    if (mode > 3)
        return true;
    return m_RealtimeOnly ? mode == 0 : (mode == 1 || mode == 2);
}

void SceneLights::Update()
{
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(m_TransformSystem, changed);
    if (changed.empty() || g_LightConversion == nullptr)
        return;
    dynamic_array<Light*> lights(kMemTempAlloc);
    lights.reserve(changed.size());
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy != nullptr ? access.hierarchy->owners[access.index] : nullptr;
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (Light* light = go != nullptr ? go->QueryComponent<Light>() : nullptr)
            lights.push_back(light);
    }
    if (lights.empty())
        return;
    dynamic_array<LightDataGI> records(kMemTempAlloc);
    records.resize_uninitialized(lights.size());
    // GetHash covers every byte after the instance ID, so a field the conversion leaves unwritten
    // must be zero; leftover memory would make an unchanged light look changed.
    std::memset(static_cast<void*>(records.data()), 0, records.size() * sizeof(LightDataGI));
    if (!g_LightConversion(lights.data(), int32_t(lights.size()), records.data()))
    {
        // Marks the lights that are still active again so a later Update retries them; the table
        // keeps its earlier records meanwhile.
        for (Light* light : lights)
            OnLightChanged(*light);
        return;
    }
    // Only a real difference sets m_Dirty: a light moved and put back before the update hashes the
    // same and costs no rebuild. One that switches to an irrelevant mode leaves the table.
    for (const LightDataGI& record : records)
    {
        auto found = m_Table.find(record.instanceID);
        if (!IsRelevant(record.mode))
        {
            if (found != m_Table.end())
            {
                m_Table.erase(found);
                m_Dirty = true;
            }
        }
        else if (found == m_Table.end())
        {
            m_Table.insert(std::make_pair(record.instanceID, record));
            m_Dirty = true;
        }
        else if (found->second.GetHash() != record.GetHash())
        {
            found->second = record;
            m_Dirty = true;
        }
    }
}

const dynamic_array<LightDataGI>& SceneLights::GetLights(Hash128& outHash, bool giEnabled)
{
    if (!giEnabled)
    {
        outHash = Hash128();
        return m_EmptyList;
    }
    if (m_Dirty)
    {
        m_Lights.Clear();
        m_Lights.Reserve(m_Table.size());
        for (const auto& entry : m_Table)
            m_Lights.Push(entry.second);
        Hash128 hash = m_Lights.GetHash();
        // The default hash stands for GI off, so a list whose own hash comes out invalid gets all
        // bits set to stay distinct from it.
        if (!hash.IsValid())
            hash = Hash128(~uint64_t(0), ~uint64_t(0));
        m_ListHash = hash;
        m_Dirty = false;
    }
    outHash = m_ListHash;
    return m_Lights.GetElements();
}

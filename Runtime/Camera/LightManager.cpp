/*
 * Keeps the list of active lights, newest first, and tells listeners when lights come, go or
 * change. An entry holds either bare shared data with a scene mask, or a Light component together
 * with its data; listeners and transform tracking deal only with the component kind. Adding a
 * component light also turns on its interest in one transform-change system, which
 * UpdateChangedTransforms later drains to notify the lights that moved. The end of the code holds
 * a separate hash lookup: CopyAndSortByHash prepares the array that FindIndexByHash searches.
 */
#include "Runtime/Camera/LightManager.h"

#include <algorithm>

#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/RuntimeStatic.h"

LightManager::LightManager() : m_Lights(kMemRenderer), m_Listeners(kMemDynamicArray) {}

LightManager::~LightManager() = default;

void LightManager::EnsureTransformSystem()
{
    // Registered at most once while the handle is valid; moves, rotations and scalings all mark a
    // transform as changed for this system.
    if (m_TransformSystem < 0)
        m_TransformSystem = GetTransformChangeDispatch().RegisterSystem("LightManager::kSystemTRS",
            (1u << kInterestTranslation) | (1u << kInterestRotation) | (1u << kInterestScale));
}

void LightManager::Startup()
{
    EnsureTransformSystem();
}

void LightManager::Shutdown()
{
    if (m_TransformSystem >= 0)
        GetTransformChangeDispatch().UnregisterSystem(m_TransformSystem);
    m_Listeners.clear_dealloc();
}

void LightManager::AddLight(SharedLightData* light, uint64_t sceneMask)
{
    // Removing first keeps one entry per data pointer, so adding again replaces the scene mask and
    // moves the light to the front.
    RemoveLight(light);
    m_Lights.insert(m_Lights.begin(), Entry{light, sceneMask, nullptr});
}

void LightManager::RemoveLight(SharedLightData* light)
{
    auto it = std::find_if(m_Lights.begin(), m_Lights.end(), [light](const Entry& e) { return e.light == light; });
    if (it != m_Lights.end())
        m_Lights.erase(it);
}

int32_t LightManager::FindComponent(const Light& light) const
{
    for (size_t i = 0; i < m_Lights.size(); ++i)
        if (m_Lights[i].component == &light)
            return int32_t(i);
    return -1;
}

bool LightManager::IsRegistered(const Light& light) const
{
    return FindComponent(light) >= 0;
}

void LightManager::SetTransformInterest(Light& light, bool interested)
{
    GameObject* go = light.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    // Lights made before start-up (tests) register the system themselves; without a system (after
    // shutdown) there is no interest to turn off.
    if (interested)
        EnsureTransformSystem();
    if (m_TransformSystem < 0)
        return;
    const TransformAccess access = interested ? transform->GetTransformAccess() : transform->GetTransformAccessNoSync();
    // Interest is set per transform slot, so it follows the transform the light has at the time of
    // this call.
    if (access.hierarchy != nullptr)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_TransformSystem,
            interested);
}

void LightManager::AddLight(Light& light)
{
    const int32_t index = FindComponent(light);
    if (index >= 0)
        m_Lights.erase(m_Lights.begin() + index);
    // The mask has all 64 bits set, so a component light matches any non-zero scene mask.
    m_Lights.insert(m_Lights.begin(), Entry{light.GetSharedData(), ~uint64_t(0), &light});
    SetTransformInterest(light, true);
    for (LightListener* listener : m_Listeners)
        listener->OnLightAdded(light);
}

void LightManager::RemoveLight(Light& light)
{
    const int32_t index = FindComponent(light);
    if (index >= 0)
        m_Lights.erase(m_Lights.begin() + index);
    // Interest is cleared and listeners are called even when the light had no entry, so
    // OnLightRemoved can arrive for a light that was not in the list.
    SetTransformInterest(light, false);
    for (LightListener* listener : m_Listeners)
        listener->OnLightRemoved(light);
}

void LightManager::LightChanged(Light& light)
{
    for (LightListener* listener : m_Listeners)
        listener->OnLightChanged(light);
}

// Swaps the data pointer in place, which keeps the light's position in the list and calls no
// listener. The entry stores a raw pointer, so it has to be updated whenever the component changes
// to other data.
void LightManager::LightDataReplaced(Light& light, SharedLightData* data)
{
    const int32_t index = FindComponent(light);
    if (index >= 0)
        m_Lights[size_t(index)].light = data;
}

void LightManager::AddListener(LightListener* listener)
{
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
        return;
    m_Listeners.push_back(listener);
    // A late listener is caught up with the lights already present, in list order, so it need not
    // register before them. Entries without a component are skipped, as there is no Light to pass.
    for (const Entry& entry : m_Lights)
        if (entry.component != nullptr)
            listener->OnLightAdded(*entry.component);
}

void LightManager::RemoveListener(LightListener* listener)
{
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it == m_Listeners.end())
        return;
    // Mirrors AddListener: the departing listener sees each component light removed, so it can
    // drop whatever it built per light. An unknown listener has returned above without any calls.
    for (const Entry& entry : m_Lights)
        if (entry.component != nullptr)
            listener->OnLightRemoved(*entry.component);
    m_Listeners.erase(it);
}

bool LightManager::IsTransformUnchanged(const Light& light) const
{
    // Without an entry or a system no change bits are tracked for the light, so the answer is the
    // cautious one: it may have moved.
    if (!IsRegistered(light) || m_TransformSystem < 0)
        return false;
    GameObject* go = light.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (transform == nullptr)
        return true;
    const TransformAccess access = transform->GetTransformAccessNoSync();
    if (access.hierarchy == nullptr)
        return true;
    // Each system owns one bit of the slot's 64-bit mask; system 3, for example, tests the value
    // 8. A clear bit means no change is pending for this manager.
    return (access.hierarchy->changedSystems[access.index] & (uint64_t(1) << m_TransformSystem)) == 0;
}

void LightManager::UpdateChangedTransforms()
{
    if (m_TransformSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(m_TransformSystem, changed);
    for (const TransformAccess& access : changed)
        for (const Entry& entry : m_Lights)
        {
            GameObject* go = entry.component != nullptr ? entry.component->GetGameObjectPtr() : nullptr;
            const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
            // Changes arrive as hierarchy and index pairs, so each is matched against the current
            // access of every component light. The cost is changed transforms times registered
            // lights.
            if (transform != nullptr && transform->GetTransformAccessNoSync() == access)
                entry.component->TransformChanged();
        }
}

LightManager& GetLightManager()
{
    // Built on first use, so the manager can be reached before its start-up callback has run.
    static LightManager manager;
    return manager;
}

namespace
{
    void StartLightManager(void*)
    {
        GetLightManager().Startup();
    }

    void StopLightManager(void*)
    {
        GetLightManager().Shutdown();
    }

    // After the order-0 statics (the transform-change dispatch among them), so that shutdown runs
    // before the dispatch goes.
    RegisterRuntimeInitializeAndCleanup s_LightManagerRegistration(&StartLightManager, &StopLightManager, 1);
}

namespace
{
    bool HashLess(const HashIndexPair& a, const Hash128& b)
    {
        // The first word decides and the second only breaks ties: {1, 9} sorts before {2, 0}.
        // Sorting and searching must share this order, or the binary search misses entries.
        return a.hash.u64[0] != b.u64[0] ? a.hash.u64[0] < b.u64[0] : a.hash.u64[1] < b.u64[1];
    }
}

// Requires an array ordered by CopyAndSortByHash. The lower bound is the first element not less
// than the hash, so it still needs the equality test; an absent hash or an empty array gives -1.
int32_t FindIndexByHash(const dynamic_array<HashIndexPair>& sorted, const Hash128& hash)
{
    auto it = std::lower_bound(sorted.begin(), sorted.end(), hash, HashLess);
    return it != sorted.end() && it->hash == hash ? it->index : -1;
}

void CopyAndSortByHash(const dynamic_array<HashIndexPair>& source, dynamic_array<HashIndexPair>& destination)
{
    destination.assign(source.begin(), source.end());
    // std::sort is not stable, so among pairs with equal hashes the one a lookup finds is
    // unspecified.
    std::sort(destination.begin(), destination.end(), [](const HashIndexPair& a, const HashIndexPair& b) {
        return HashLess(a, b.hash);
    });
}

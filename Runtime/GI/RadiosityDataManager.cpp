/*
 * Keeps radiosity and probe-set records in two parallel stores driven by the same templates.
 * Loading adds records to a scene's pending list, CommitPending moves them into the map and its
 * sorted key array, and the find methods hand out pointers into the map. Commit and Remove change
 * map and key array together, because RemoveNotIn decides from the array what to drop from the
 * map. The lock guards the pending lists; finding and removing loaded records take no lock, so
 * they belong on the thread that commits.
 */
#include "Runtime/GI/RadiosityDataManager.h"

namespace
{
    template<class Record>
    void AddPending(core::hash_map<int32_t, dynamic_array<Record>>& pending, int32_t scene, const Record& record)
    {
        auto found = pending.find(scene);
        if (found == pending.end())
            found = pending.insert(std::make_pair(scene, dynamic_array<Record>(kMemHashMap))).first;
        found->second.push_back(record);
    }

    template<class Record>
    void Commit(core::hash_map<int32_t, dynamic_array<Record>>& pending, int32_t scene,
        std::map<Hash128, Record>& loaded, SortedHashArray<Hash128>& keys)
    {
        auto found = pending.find(scene);
        if (found == pending.end())
            return;
        // A key already loaded keeps its old record, so pointers handed out for it stay good, and
        // the newcomer is released. With A loaded and A, B pending, B is inserted and the second A
        // freed.
        for (Record& record : found->second)
        {
            if (loaded.emplace(record.m_Key, record).second)
                keys.Push(record.m_Key);
            else
                record.Release();
        }
        pending.erase(found);
    }

    // The key must not refer to the map entry itself, since it is used again after the entry is
    // erased.
    template<class Record>
    void Remove(std::map<Hash128, Record>& loaded, SortedHashArray<Hash128>& keys, const Hash128& key)
    {
        auto found = loaded.find(key);
        if (found != loaded.end())
        {
            found->second.Release();
            loaded.erase(found);
        }
        keys.Erase(key);
    }

    template<class Record>
    size_t RemoveNotIn(std::map<Hash128, Record>& loaded, SortedHashArray<Hash128>& keys,
        SortedHashArray<Hash128>& wanted)
    {
        dynamic_array<Hash128> additions(kMemTempAlloc), removals(kMemTempAlloc);
        SortedHashArray<Hash128>::Difference(keys, wanted, additions, removals);
        // With keys 1, 2, 3 loaded and 2, 4 wanted, 1 and 3 go; the addition 4 is not acted on
        // here.
        for (const Hash128& key : removals)
            Remove(loaded, keys, key);
        return removals.size();
    }

    template<class Record>
    void RemoveUnused(std::map<Hash128, Record>& loaded, SortedHashArray<Hash128>& keys,
        RadiosityDataManager::IsKeyInUse inUse, void* userData)
    {
        // Keys are copied out first, since erasing inside the loop would break the iteration over
        // the map. A null callback counts every record as unused.
        SortedHashArray<Hash128> unused(kMemTempAlloc);
        for (const auto& entry : loaded)
            if (inUse == nullptr || !inUse(entry.first, userData))
                unused.Push(entry.first);
        for (const Hash128& key : unused.GetElements())
            Remove(loaded, keys, key);
    }
}

RadiosityDataManager::RadiosityDataManager()
    : m_PendingRadiosity(kMemHashMap)
    , m_PendingProbeSets(kMemHashMap)
    , m_RadiosityKeys(kMemDefault)
    , m_ProbeSetKeys(kMemDefault)
{
}

// Loaded records are the owner's to remove; records of scenes never committed go with the store.
RadiosityDataManager::~RadiosityDataManager()
{
    // Lets an addition or commit in progress finish, as the loops below read the pending lists
    // without the lock.
    Synchronize();
    for (auto& scene : m_PendingRadiosity)
        for (RadiosityData& record : scene.second)
            record.Release();
    for (auto& scene : m_PendingProbeSets)
        for (ProbeSetData& record : scene.second)
            record.Release();
}

void RadiosityDataManager::AddPendingRadiosityData(int32_t sceneHandle, const RadiosityData& record)
{
    Mutex::AutoLock lock(m_Lock);
    AddPending(m_PendingRadiosity, sceneHandle, record);
}

void RadiosityDataManager::AddPendingProbeSetData(int32_t sceneHandle, const ProbeSetData& record)
{
    Mutex::AutoLock lock(m_Lock);
    AddPending(m_PendingProbeSets, sceneHandle, record);
}

// One lock covers both kinds. Records added for the scene afterwards wait for another commit of
// the same handle.
void RadiosityDataManager::CommitPending(int32_t sceneHandle)
{
    Mutex::AutoLock lock(m_Lock);
    Commit(m_PendingRadiosity, sceneHandle, m_Radiosity, m_RadiosityKeys);
    Commit(m_PendingProbeSets, sceneHandle, m_ProbeSets, m_ProbeSetKeys);
}

void RadiosityDataManager::Synchronize()
{
    m_Lock.Lock();
    m_Lock.Unlock();
}

// Counts lists, so a scene with both radiosity and probe-set records pending adds 2.
size_t RadiosityDataManager::GetPendingSceneCount()
{
    Mutex::AutoLock lock(m_Lock);
    return m_PendingRadiosity.size() + m_PendingProbeSets.size();
}

// The pointer survives other insertions and removals, as map nodes do not move, and ends when this
// key is removed.
RadiosityData* RadiosityDataManager::FindRadiosityData(const Hash128& key)
{
    auto found = m_Radiosity.find(key);
    return found != m_Radiosity.end() ? &found->second : nullptr;
}

ProbeSetData* RadiosityDataManager::FindProbeSetData(const Hash128& key)
{
    auto found = m_ProbeSets.find(key);
    return found != m_ProbeSets.end() ? &found->second : nullptr;
}

void RadiosityDataManager::RemoveRadiosityData(const Hash128& key)
{
    Remove(m_Radiosity, m_RadiosityKeys, key);
}

void RadiosityDataManager::RemoveProbeSetData(const Hash128& key)
{
    Remove(m_ProbeSets, m_ProbeSetKeys, key);
}

size_t RadiosityDataManager::RemoveRadiosityDataNotIn(SortedHashArray<Hash128>& wanted)
{
    return RemoveNotIn(m_Radiosity, m_RadiosityKeys, wanted);
}

size_t RadiosityDataManager::RemoveProbeSetDataNotIn(SortedHashArray<Hash128>& wanted)
{
    return RemoveNotIn(m_ProbeSets, m_ProbeSetKeys, wanted);
}

void RadiosityDataManager::RemoveUnusedRadiosityData(IsKeyInUse inUse, void* userData)
{
    RemoveUnused(m_Radiosity, m_RadiosityKeys, inUse, userData);
}

void RadiosityDataManager::RemoveUnusedProbeSetData(IsKeyInUse inUse, void* userData)
{
    RemoveUnused(m_ProbeSets, m_ProbeSetKeys, inUse, userData);
}

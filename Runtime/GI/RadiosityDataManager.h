// The store of GI data read from disk: per scene, pending records that loading adds (from any
// thread, under the lock); once the scene is committed, records loaded by key on the main thread.
// Each record is released exactly once: when its entry is erased, or at commit when its key is
// already loaded.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GI/SortedHashArray.h"
#include "Runtime/Threads/Mutex.h"

class RadiosityDataManager
{
public:
    // Whether a live kit system (probe set) uses the key; the runtime manager answers.
    typedef bool (*IsKeyInUse)(const Hash128& key, void* userData);

    RadiosityDataManager();
    // Loaded records are not released here; pending ones are.
    ~RadiosityDataManager();
    RadiosityDataManager(const RadiosityDataManager&) = delete;
    RadiosityDataManager& operator=(const RadiosityDataManager&) = delete;

    void AddPendingRadiosityData(int32_t sceneHandle, const RadiosityData& record);
    void AddPendingProbeSetData(int32_t sceneHandle, const ProbeSetData& record);
    void CommitPending(int32_t sceneHandle);
    // Returns once no pending addition or commit is in progress.
    void Synchronize();

    RadiosityData* FindRadiosityData(const Hash128& key);
    ProbeSetData* FindProbeSetData(const Hash128& key);
    void RemoveRadiosityData(const Hash128& key);
    void RemoveProbeSetData(const Hash128& key);
    // Removes every loaded key not wanted; the count removed.
    size_t RemoveRadiosityDataNotIn(SortedHashArray<Hash128>& wanted);
    size_t RemoveProbeSetDataNotIn(SortedHashArray<Hash128>& wanted);
    void RemoveUnusedRadiosityData(IsKeyInUse inUse, void* userData);
    void RemoveUnusedProbeSetData(IsKeyInUse inUse, void* userData);

    SortedHashArray<Hash128>& GetRadiosityKeys() { return m_RadiosityKeys; }
    SortedHashArray<Hash128>& GetProbeSetKeys() { return m_ProbeSetKeys; }
    size_t GetPendingSceneCount();

private:
    Mutex m_Lock;
    core::hash_map<int32_t, dynamic_array<RadiosityData>> m_PendingRadiosity;
    core::hash_map<int32_t, dynamic_array<ProbeSetData>> m_PendingProbeSets;
    SortedHashArray<Hash128> m_RadiosityKeys;
    std::map<Hash128, RadiosityData> m_Radiosity;
    SortedHashArray<Hash128> m_ProbeSetKeys;
    std::map<Hash128, ProbeSetData> m_ProbeSets;
};

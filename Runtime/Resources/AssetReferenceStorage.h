// Assets held by reference count that the unused-asset collection must keep, with what they
// reference. One storage exists from engine start-up to shutdown.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Runtime/Utilities/dynamic_array.h"

class AssetReferenceStorage
{
public:
    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    // Adds one reference; 0 is ignored.
    void Retain(int32_t instanceID);
    // Drops one reference; the last one removes the ID. An ID not held is left alone.
    void Release(int32_t instanceID);
    int32_t GetCount(int32_t instanceID) const;
    size_t size() const { return m_Counts.size(); }

    // Collection root callback: appends every held ID.
    static void MarkReferencedAssets(void* storage, dynamic_array<int32_t>& roots);

private:
    std::unordered_map<int32_t, int32_t> m_Counts;
};

// Null before start-up and after shutdown.
AssetReferenceStorage* GetAssetReferenceStorage();
void CreateAssetReferenceStorage();
void DestroyAssetReferenceStorage();

// An engine object's hold on one asset (0: none); releases it when destroyed.
class AssetReference
{
public:
    AssetReference() = default;
    explicit AssetReference(int32_t instanceID);
    ~AssetReference();
    AssetReference(const AssetReference&) = delete;
    AssetReference& operator=(const AssetReference&) = delete;
    int32_t GetInstanceID() const { return m_InstanceID; }

private:
    int32_t m_InstanceID = 0;
};

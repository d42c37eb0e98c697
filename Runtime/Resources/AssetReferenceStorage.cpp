/*
 * Counts holds on assets by instance ID and reports the held IDs as roots to the unused-asset
 * collection. AssetReference objects retain on construction and release on destruction through one
 * global storage, which the start-up and shutdown hooks create and delete.
 */
#include "Runtime/Resources/AssetReferenceStorage.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    AssetReferenceStorage* g_AssetReferenceStorage = nullptr;

    void CreateAssetReferenceStorageAtStartup(void*)
    {
        CreateAssetReferenceStorage();
    }
    void DestroyAssetReferenceStorageAtShutdown(void*)
    {
        DestroyAssetReferenceStorage();
    }

    RegisterRuntimeInitializeAndCleanup s_AssetReferenceStorageRegistration(&CreateAssetReferenceStorageAtStartup,
        &DestroyAssetReferenceStorageAtShutdown);
}

AssetReferenceStorage::AssetReferenceStorage()
{
    // The destructor must pass the same function and pointer pair, or the callback would outlive
    // the storage.
    GlobalCallbacks::Get().unusedAssetRoots.Register(&AssetReferenceStorage::MarkReferencedAssets, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    GlobalCallbacks::Get().unusedAssetRoots.Unregister(&AssetReferenceStorage::MarkReferencedAssets, this);
}

void AssetReferenceStorage::Retain(int32_t instanceID)
{
    // A missing entry starts at 0, so the first hold makes it 1.
    if (instanceID != 0)
        ++m_Counts[instanceID];
}

void AssetReferenceStorage::Release(int32_t instanceID)
{
    auto it = m_Counts.find(instanceID);
    if (it == m_Counts.end())
        return;
    // Erasing at zero matters because root marking reports every key without looking at its count.
    if (--it->second <= 0)
        m_Counts.erase(it);
}

int32_t AssetReferenceStorage::GetCount(int32_t instanceID) const
{
    auto it = m_Counts.find(instanceID);
    return it == m_Counts.end() ? 0 : it->second;
}

void AssetReferenceStorage::MarkReferencedAssets(void* storage, dynamic_array<int32_t>& roots)
{
    // An ID appears once however many holds it has.
    for (const auto& entry : static_cast<AssetReferenceStorage*>(storage)->m_Counts)
        roots.push_back(entry.first);
}

AssetReferenceStorage* GetAssetReferenceStorage()
{
    return g_AssetReferenceStorage;
}

void CreateAssetReferenceStorage()
{
    if (!g_AssetReferenceStorage)
        g_AssetReferenceStorage = new AssetReferenceStorage();
}

void DestroyAssetReferenceStorage()
{
    delete g_AssetReferenceStorage;
    // References destroyed after shutdown see null here and skip their release.
    g_AssetReferenceStorage = nullptr;
}

AssetReference::AssetReference(int32_t instanceID) : m_InstanceID(instanceID)
{
    if (instanceID != 0 && g_AssetReferenceStorage)
        g_AssetReferenceStorage->Retain(instanceID);
}

AssetReference::~AssetReference()
{
    if (m_InstanceID != 0 && g_AssetReferenceStorage)
        g_AssetReferenceStorage->Release(m_InstanceID);
}

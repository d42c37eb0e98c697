/*
 * Keeps a reference to each queued build and, on Update, applies those that have finished.
 * Finished operations are first taken off the list, then integrated one by one. A data's old tiles
 * leave the surfaces before the data changes, and the new ones are added afterwards.
 */
#include "Modules/AI/NavMeshBuildManager.h"

#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/Jobs.h"

NavMeshBuildOperation::~NavMeshBuildOperation()
{
    DestroyResults();
}

void NavMeshBuildOperation::DestroyResults()
{
    if (!results)
        return;
    // The job may still be using the results, so it must finish before they are deleted.
    SyncFence(results->fence);
    LUDEX_DELETE(results, kMemAI);
    results = nullptr;
}

// Pending operations are released without being integrated.
NavMeshBuildManager::~NavMeshBuildManager()
{
    for (NavMeshBuildOperation* operation : m_Operations)
        operation->Release();
    m_Operations.clear_dealloc();
}

void NavMeshBuildManager::AddOperation(NavMeshBuildOperation& operation)
{
    operation.Retain();
    m_Operations.push_back(&operation);
}

void NavMeshBuildManager::Update()
{
    dynamic_array<NavMeshBuildOperation*> done(kMemTempAlloc);
    for (size_t i = 0; i < m_Operations.size();)
    {
        NavMeshBuildOperation* operation = m_Operations[i];
        // An operation started without results counts as finished and completes without touching
        // its target.
        if (operation->started && (!operation->results || IsFenceDone(operation->results->fence)))
        {
            done.push_back(operation);
            // Erasing moves the next operation into slot i, so i must not advance.
            m_Operations.erase(m_Operations.begin() + i);
        }
        else
            ++i;
    }
    for (NavMeshBuildOperation* operation : done)
    {
        if (operation->target && operation->results)
            UpdateNavMeshData(*operation->target, *operation->results, operation->sourceBoundsMin,
                operation->sourceBoundsMax);
        operation->DestroyResults();
        // Set before the callback so that it sees IsDone as true. The release comes last because
        // it may destroy the operation.
        operation->done = 1;
        operation->InvokeCompletion();
        operation->Release();
    }
}

void NavMeshBuildManager::UpdateNavMeshData(NavMeshData& data, NavMeshBuildResults& results, const Vector3f& boundsMin,
    const Vector3f& boundsMax)
{
    SyncFence(results.fence);
    // With no tile changes, the stored settings and bounds also stay as they were.
    if (results.removedTiles.empty() && results.newTiles.empty())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    std::vector<int32_t> ids;
    if (manager)
    {
        manager->GetSurfacesUsingData(&data, ids);
        for (const int32_t id : ids)
            manager->RemoveTiles(id, results.removedTiles);
    }
    std::vector<int32_t> changed;
    data.UpdateTiles(results.removedTiles, results.newTiles, changed);
    data.buildSettings = results.buildSettings;
    data.sourceBoundsMin = boundsMin;
    data.sourceBoundsMax = boundsMax;
    if (manager)
    {
        for (const int32_t id : ids)
            manager->UpdateSurfaceTiles(id, results.buildSettings, changed);
    }
}

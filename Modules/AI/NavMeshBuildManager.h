// Integrates finished asynchronous builds of navigation data: the operations wait here until their
// job is done, then the data's tiles are updated in place and the surfaces that show it follow.
#pragma once

#include <vector>

#include "Modules/AI/NavMeshData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Utilities/dynamic_array.h"

struct NavMeshBuildResults
{
    NavMeshBuildSettings buildSettings;
    std::vector<NavMeshTileData> newTiles;
    std::vector<int32_t> removedTiles;
    JobFence fence;
};

// A build of navigation data; the producer sets started and fills the results.
class NavMeshBuildOperation : public AsyncOperation
{
public:
    explicit NavMeshBuildOperation(MemLabelId label) : AsyncOperation(label) {}
    ~NavMeshBuildOperation() override;
    bool IsDone() override { return done != 0; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    int32_t GetPriority() override { return 0; }
    void SetPriority(int32_t) override {}
    bool GetAllowSceneActivation() override { return true; }
    void SetAllowSceneActivation(bool) override {}
    void DestroyResults();

    NavMeshData* target = nullptr;
    NavMeshBuildResults* results = nullptr;
    Vector3f sourceBoundsMin = Vector3f::zero;
    Vector3f sourceBoundsMax = Vector3f::zero;
    uint8_t started = 0;
    uint8_t done = 0;
};

class NavMeshBuildManager
{
public:
    NavMeshBuildManager() = default;
    virtual ~NavMeshBuildManager();
    NavMeshBuildManager(const NavMeshBuildManager&) = delete;
    NavMeshBuildManager& operator=(const NavMeshBuildManager&) = delete;

    // The manager keeps a reference until the operation is integrated.
    void AddOperation(NavMeshBuildOperation& operation);
    void Update();
    void UpdateNavMeshData(NavMeshData& data, NavMeshBuildResults& results, const Vector3f& boundsMin,
        const Vector3f& boundsMax);
    int GetOperationCount() const { return int(m_Operations.size()); }

private:
    dynamic_array<NavMeshBuildOperation*> m_Operations{kMemAI};
};

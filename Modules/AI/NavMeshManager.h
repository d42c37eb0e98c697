// The process-wide navigation manager: the navigation systems (mesh, shared query, height query,
// crowd), the loaded navigation data with its surfaces and scene entries, and the two player-loop
// steps, "PreUpdate/AIUpdate" before the scripts' Update and "PreLateUpdate/AIUpdatePostScript"
// after it.
#pragma once

#include <vector>

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Modules/AI/NavMeshBuildSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/dynamic_array.h"

class CrowdManager;
class HeightMeshQuery;
class NavMesh;
class NavMeshAgent;
class NavMeshBuildManager;
class NavMeshData;
class NavMeshObstacle;
class NavMeshQuery;
class OffMeshLink;
class TileCarvingManager;
struct NavMeshPath;
struct QueryFilter;

extern const char* const kNavMeshManagerSource;

class NavMeshManager
{
public:
    struct SurfaceRecord
    {
        int32_t surfaceID = 0;
        NavMeshData* data = nullptr;
        dynamic_array<PolyRef> tileRefs{kMemDynamicArray};  // one slot per tile of the data, 0 when not loaded
        dynamic_array<PolyRef> linkRefs{kMemDynamicArray};  // the data's automatic links, in order
    };
    struct SceneDataEntry
    {
        NavMeshData* data;
        int32_t sceneHandle;
        int32_t surfaceID;  // 0 when loading failed
    };
    struct TileBounds
    {
        Vector3f bmin;
        Vector3f bmax;
        int32_t surfaceID;
        int32_t tileIndex;
    };
    struct ObstacleRecord
    {
        NavMeshObstacle* obstacle;
        int32_t carvingHandle;  // -1 while the carving manager does not know it
        uint64_t crowdHandle;   // 0 while it has no crowd obstacle
    };

    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // Systems: created by the first load, kept until the manager goes.
    void InitializeNavMeshSystems();
    void DestroyNavMeshSystems();
    void DestroySystemsIfUnused();
    void ReconnectAgentsAndLinks();

    // Agent components, registered while they are active and enabled.
    void RegisterAgent(NavMeshAgent& agent);
    void UnregisterAgent(NavMeshAgent& agent);
    int GetAgentCount() const { return int(m_Agents.size()); }
    NavMeshAgent* GetAgent(int index) const { return m_Agents[size_t(index)]; }
    // Pushes a script's move of the agent's transform into the crowd now.
    void SyncMovedAgent(NavMeshAgent& agent);

    // Obstacle and off-mesh link components, registered while they are active and enabled.
    void RegisterObstacle(NavMeshObstacle& obstacle);
    void UnregisterObstacle(NavMeshObstacle& obstacle);
    int GetObstacleCount() const { return int(m_Obstacles.size()); }
    const ObstacleRecord& GetObstacleRecord(int index) const { return m_Obstacles[size_t(index)]; }
    void RegisterOffMeshLink(OffMeshLink& link);
    void UnregisterOffMeshLink(OffMeshLink& link);
    int GetOffMeshLinkCount() const { return int(m_OffMeshLinks.size()); }

    // Off-mesh connections made for link components.
    PolyRef AddOffMeshLink(const Vector3f& start, const Vector3f& end, uint32_t instanceID, uint8_t direction,
        uint8_t area, int32_t agentTypeID);
    void RemoveOffMeshLink(PolyRef ref);
    void SetOffMeshLinkCostOverride(PolyRef ref, float cost);
    void SetOffMeshLinkActivated(PolyRef ref, bool activated);
    bool GetOffMeshLinkEndpoints(PolyRef ref, Vector3f* start, Vector3f* end) const;

    // (agentRadius, agentHeight, agentRadius) and (agentRadius, agentClimb, agentRadius) of the agent
    // type's build settings; the manager's own when the type has none (an error unless the ID is -1).
    Vector3f GetQueryExtents(int32_t agentTypeID) const;
    Vector3f GetLinkQueryExtents(int32_t agentTypeID) const;
    int32_t CalculatePolygonPath(NavMeshPath& path, const Vector3f& sourcePosition, const Vector3f& targetPosition,
        const QueryFilter& filter);
    int32_t GetSurfaceCount() const { return int32_t(m_Surfaces.size()); }

    // Player-loop work.
    void Update();
    // "PreLateUpdate/AIUpdatePostScript": schedules the carve jobs, which run until the next Update.
    void UpdatePostScript();
    void UpdateCarving();
    // Carve states of the obstacles; carving and crowd obstacles follow them.
    void UpdateObstacles();
    // Places the link components' links again where needed (every one outside play).
    void UpdateOffMeshLinks();
    // The same, handing agents that cross a link placed again the link's new reference.
    void UpdateOffMeshLinksKeepingCrossings();
    // Carves a surface whose tiles were just loaded or replaced, at once.
    void UpdateCarvingForSurface(int32_t surfaceID);
    void UpdateCrowd();
    void WriteBackAgentTransforms(float deltaTime);
    // Batches of the write-back, cut so that one transform hierarchy never spans two.
    static int CalculateWriteBackBatches(const void* const* hierarchies, int count, int* starts);

    // Navigation data: scene entries, surfaces and their tiles.
    void AddSceneData(int32_t sceneHandle, NavMeshData* data);
    void RemoveSceneData(int32_t sceneHandle);
    void MergeSceneData(int32_t sourceHandle, int32_t destinationHandle);
    void MarkDataReachable(dynamic_array<int32_t>& roots) const;
    int32_t LoadData(NavMeshData& data, const Vector3f& position, const Quaternionf& rotation);
    int32_t AddNavMeshData(NavMeshData& data, const Vector3f& position, const Quaternionf& rotation);
    void RemoveSurface(int32_t surfaceID);
    void GetSurfacesUsingData(const NavMeshData* data, std::vector<int32_t>& ids) const;
    void CollectTileBounds(dynamic_array<TileBounds>& out) const;
    const struct NavMeshTileData* GetTileData(int32_t surfaceID, int32_t tileIndex) const;
    const NavMeshBuildSettings& GetSurfaceBuildSettings(int32_t surfaceID) const;
    void RemoveTile(int32_t surfaceID, int32_t tileIndex);
    void RestoreTile(int32_t surfaceID, int32_t tileIndex);
    void AddCarvedTile(int32_t surfaceID, int32_t tileIndex, uint8_t* block, int32_t size);
    void RemoveTiles(int32_t surfaceID, const std::vector<int32_t>& indices);
    void UpdateSurfaceTiles(int32_t surfaceID, const NavMeshBuildSettings& settings,
        const std::vector<int32_t>& changed);
    void RemapSurfaceTiles(SurfaceRecord& record, int32_t surfaceID, const std::vector<int32_t>& changed);

    NavMesh* GetNavMesh() const { return m_NavMesh; }
    NavMeshQuery* GetNavMeshQuery() const { return m_NavMeshQuery; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightMeshQuery; }
    CrowdManager* GetCrowdManager() const { return m_CrowdManager; }
    TileCarvingManager* GetCarvingManager() const { return m_Carving; }
    NavMeshBuildManager& GetBuildManager() { return *m_BuildManager; }
    const SurfaceRecord* GetSurfaceRecord(int32_t surfaceID) const;
    const dynamic_array<SceneDataEntry>& GetSceneData() const { return *m_SceneData; }
    float GetPredictionTime() const { return m_PredictionTime; }
    int32_t GetPathIterationBudget() const { return m_PathIterationBudget; }

private:
    bool InitializeCrowdManager();
    SurfaceRecord* FindSurfaceRecord(int32_t surfaceID);
    SurfaceRecord& InsertSurfaceRecord(int32_t surfaceID);
    bool AddAutomaticLinks(const NavMeshData& data, dynamic_array<PolyRef>& linkRefs);

    float m_PredictionTime = 2.0f;
    int32_t m_PathIterationBudget = 100;
    Vector3f m_QueryExtents{0.5f, 2.0f, 0.5f};
    Vector3f m_LinkQueryExtents{0.5f, 0.4f, 0.5f};
    CrowdManager* m_CrowdManager = nullptr;
    NavMeshBuildManager* m_BuildManager = nullptr;
    NavMesh* m_NavMesh = nullptr;
    NavMeshQuery* m_NavMeshQuery = nullptr;
    HeightMeshQuery* m_HeightMeshQuery = nullptr;
    TileCarvingManager* m_Carving = nullptr;
    dynamic_array<NavMeshAgent*> m_Agents{kMemDynamicArray};
    dynamic_array<ObstacleRecord> m_Obstacles{kMemDynamicArray};
    dynamic_array<OffMeshLink*> m_OffMeshLinks{kMemDynamicArray};
    std::vector<SurfaceRecord> m_Surfaces;  // sorted by surfaceID
    dynamic_array<SceneDataEntry>* m_SceneData = nullptr;
};

NavMeshManager* GetNavMeshManager();
void CreateNavMeshManager();
// The class start-up and shutdown hooks of the scene's navigation settings.
void InitializeNavMeshManager();
void CleanupNavMeshManager();

// The engine callbacks of the scene road.
class AwakeFromLoadQueue;
class LudexScene;
void OnNavMeshSceneLoaded(int32_t sceneHandle, AwakeFromLoadQueue& loadedObjects, int32_t loadMode);
void OnNavMeshSceneUnloaded(int32_t sceneHandle);
void OnNavMeshScenesMerged(LudexScene* source, LudexScene* destination);
void MarkNavMeshDataReachable(dynamic_array<int32_t>& roots);

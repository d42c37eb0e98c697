// The navigation manager's life, its systems, its queries and its per-frame steps.
#include "Modules/AI/NavMeshManager.h"

#include <cmath>

#include "Modules/AI/Carving/TileCarvingManager.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMeshBuildManager.h"
#include "Modules/AI/NavMeshPath.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Modules/AI/Public/AIModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/AIScriptingClasses.h"

// Creates and destroys the process-wide navigation manager and drives it from the player loop. The
// module registration publishes the navigation interface, while the initialize hook creates the
// manager and connects the scene callbacks. Mesh, queries and crowd connections are built together
// and torn down together, whereas the registries of agents, obstacles and links outlive them so
// that components can be attached again. In each frame Update applies carve results before links
// and crowd move, and UpdatePostScript later schedules the next carve jobs. Path requests and link
// edits go to the current mesh and give an empty result or do nothing while there is none.
const char* const kNavMeshManagerSource = "Modules/AI/NavMeshManager";

namespace
{
    // Null before CreateNavMeshManager and after CleanupNavMeshManager, so callers of
    // GetNavMeshManager have to allow for null.
    NavMeshManager* s_NavMeshManager = nullptr;

    class AIModule : public INavigation
    {
    public:
        bool IsRegistered() const override { return true; }
    };
    // Has static lifetime, so the pointer handed to SetAIModule stays valid until the cleanup
    // callback withdraws it.
    AIModule s_AIModule;

    void AIModuleStatic() {}
    void AIModuleInitialize()
    {
        SetAIModule(&s_AIModule);
    }
    void AIModuleCleanup()
    {
        SetAIModule(nullptr);
    }
    // The module's classes register through their own type registrations.
    const void* const kAIClassList[] = {nullptr};

    void RegisterModule_AI(ModuleRegistry& registry)
    {
        registry.classLists.push_back(kAIClassList);
        registry.staticCallbacks.Register(&AIModuleStatic);
        registry.initializeCallbacks.Register(&AIModuleInitialize);
        registry.cleanupCallbacks.Register(&AIModuleCleanup);
    }
    // A namespace-scope object: constructing it during static initialization is what hooks the
    // module up, so no explicit call is needed.
    StaticModuleRegistration s_AIModuleRegistration("AI", &RegisterModule_AI);

    // Player-loop slots hold plain function pointers, so this forwards to the instance and
    // tolerates its absence.
    void AIUpdate()
    {
        if (s_NavMeshManager)
            s_NavMeshManager->Update();
    }

    void AIUpdatePostScript()
    {
        if (s_NavMeshManager)
            s_NavMeshManager->UpdatePostScript();
    }

    // The managed pre-update event; absent while the module's assembly is not loaded.
    void InvokeManagedPreUpdate()
    {
        // The assembly test comes first, so the scripting class table is not asked for while the
        // assembly is absent.
        ScriptingMethodPtr method = GetScriptingManager().IsAssemblyLoaded("LudexEngine.AIModule.dll")
            ? GetAIScriptingClasses().navMesh_Internal_CallOnNavMeshPreUpdate
            : nullptr;
        if (!method)
            return;
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // Half of the choice is the middle component: a type with radius 0.3, height 1.8 and climb 0.4
    // gives (0.3, 1.8, 0.3), or (0.3, 0.4, 0.3) when climb is set. A missing settings object is
    // treated like an unknown type: the fallback is returned, with an error for IDs other than -1.
    Vector3f ExtentsOf(int32_t agentTypeID, const Vector3f& fallback, bool climb)
    {
        const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
        const NavMeshBuildSettings* build = settings ? settings->GetSettingsByID(agentTypeID) : nullptr;
        if (build)
            return Vector3f(build->agentRadius, climb ? build->agentClimb : build->agentHeight, build->agentRadius);
        if (agentTypeID != -1)
            LogFormattedWithMode(kLogModeError, kNavMeshManagerSource, __LINE__, 0,
                "NavMeshBuildSettings for agent type ID: %d wasn't found", agentTypeID);
        return fallback;
    }

    void LogCreationFailure(const char* reason)
    {
        if (reason)
            LogFormattedWithMode(kLogModeError, kNavMeshManagerSource, __LINE__, 0, "Creating NavMesh failed: '%s'",
                reason);
        else
            LogFormattedWithMode(kLogModeError, kNavMeshManagerSource, __LINE__, 0, "Creating NavMesh failed");
    }
}

NavMeshManager* GetNavMeshManager()
{
    return s_NavMeshManager;
}

// Repeated calls keep the existing manager and leave the loop slots as they are.
void CreateNavMeshManager()
{
    if (s_NavMeshManager)
        return;
    s_NavMeshManager = LUDEX_NEW(NavMeshManager, kMemAI)();
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateAIUpdate] = &AIUpdate;
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreLateUpdateAIUpdatePostScript] = &AIUpdatePostScript;
}

// CleanupNavMeshManager unregisters exactly these four callbacks, so one added here needs its
// counterpart there.
void InitializeNavMeshManager()
{
    CreateNavMeshManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Register(&OnNavMeshSceneUnloaded);
    callbacks.afterSceneAwake.Register(&OnNavMeshSceneLoaded);
    callbacks.unusedAssetRoots.Register(&MarkNavMeshDataReachable);
    callbacks.scenesMerged.Register(&OnNavMeshScenesMerged);
}

void CleanupNavMeshManager()
{
    // Scene callbacks and loop slots are detached before the manager is deleted, so none of them
    // can reach it afterwards.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Unregister(&OnNavMeshSceneUnloaded);
    callbacks.afterSceneAwake.Unregister(&OnNavMeshSceneLoaded);
    callbacks.unusedAssetRoots.Unregister(&MarkNavMeshDataReachable);
    callbacks.scenesMerged.Unregister(&OnNavMeshScenesMerged);
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // A slot is emptied only while it still holds this file's function; one taken over by other
    // code is left alone.
    if (loop.slots[PlayerLoopCallbacks::kPreUpdateAIUpdate] == &AIUpdate)
        loop.slots[PlayerLoopCallbacks::kPreUpdateAIUpdate] = nullptr;
    if (loop.slots[PlayerLoopCallbacks::kPreLateUpdateAIUpdatePostScript] == &AIUpdatePostScript)
        loop.slots[PlayerLoopCallbacks::kPreLateUpdateAIUpdatePostScript] = nullptr;
    LUDEX_DELETE(s_NavMeshManager, kMemAI);
    s_NavMeshManager = nullptr;
}

// Only the build manager and the scene entry list exist from the start, which lets their accessors
// dereference without a test. Mesh, queries, crowd and carving wait for InitializeNavMeshSystems.
NavMeshManager::NavMeshManager()
    : m_BuildManager(LUDEX_NEW(NavMeshBuildManager, kMemAI)())
    , m_SceneData(LUDEX_NEW(dynamic_array<SceneDataEntry>, kMemAI)(kMemDynamicArray))
{
}

NavMeshManager::~NavMeshManager()
{
    // Must run first, because it still uses the carving manager, the crowd manager and the
    // component lists.
    DestroyNavMeshSystems();
    // Components outside this manager's life can join the next one.
    for (const ObstacleRecord& record : m_Obstacles)
        record.obstacle->SetManagerIndex(-1);
    // RegisterAgent ignores an agent whose index is not -1, so a stale index would keep it out of
    // a later manager.
    for (NavMeshAgent* agent : m_Agents)
        agent->SetManagerIndex(-1);
    LUDEX_DELETE(m_Carving, kMemAI);
    LUDEX_DELETE(m_BuildManager, kMemAI);
    LUDEX_DELETE(m_CrowdManager, kMemAI);
    LUDEX_DELETE(m_SceneData, kMemAI);
}

// Builds the systems in dependency order, each step running only if the earlier ones succeeded.
// The first failure is logged and everything built so far is torn down, so callers find either a
// full set or no mesh. Agents and links are not attached here; ReconnectAgentsAndLinks does that.
void NavMeshManager::InitializeNavMeshSystems()
{
    // Starting from a teardown detaches components from the old mesh and also puts the prediction
    // time and path budget back to 2 and 100.
    DestroyNavMeshSystems();
    const char* failure = nullptr;
    m_NavMesh = LUDEX_NEW(NavMesh, kMemAI)();
    if (!m_NavMesh)
        failure = "Out of memory";
    if (!failure)
    {
        m_NavMeshQuery = LUDEX_NEW(NavMeshQuery, kMemAI)(m_NavMesh, 4096);
        // A query object without a node pool counts as a failed allocation too.
        if (!m_NavMeshQuery || m_NavMeshQuery->GetNodePool() == nullptr)
            failure = "Query allocation";
    }
    if (!failure)
    {
        m_HeightMeshQuery = LUDEX_NEW(HeightMeshQuery, kMemAI)();
        if (!m_HeightMeshQuery)
            failure = "Height query allocation";
    }
    // Needs the mesh and the height query made above, since the crowd's queries are bound to both.
    if (!failure && !InitializeCrowdManager())
        failure = "Crowd initialization";
    // The carving manager survives a teardown, so it is made once and refers to this manager
    // rather than to a particular mesh.
    if (!failure && !m_Carving)
        m_Carving = LUDEX_NEW(TileCarvingManager, kMemAI)(*this);
    if (!failure)
    {
        // Obstacles are told only when every system is in place, as they may use any of them in
        // response.
        for (const ObstacleRecord& record : m_Obstacles)
            record.obstacle->OnNavMeshSystemsCreated();
        return;
    }
    LogCreationFailure(failure);
    DestroyNavMeshSystems();
}

// The crowd manager and its avoidance sets are made once; the settings and queries below are
// renewed for each new mesh.
bool NavMeshManager::InitializeCrowdManager()
{
    if (!m_CrowdManager)
    {
        m_CrowdManager = LUDEX_NEW(CrowdManager, kMemAI)();
        if (!m_CrowdManager->Init(4))
            return false;
        // Sets 1 to 4 are copies of set 0 that differ only in the three sampling fields. Set 3,
        // for example, reads row 2 and gets 7 divisions, 2 rings and depth 3.
        const ObstacleAvoidanceParams base = *m_CrowdManager->GetObstacleAvoidanceParams(0);
        const uint8_t sampling[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int set = 1; set <= 4; ++set)
        {
            ObstacleAvoidanceParams params = base;
            params.adaptiveDivisions = sampling[set - 1][0];
            params.adaptiveRings = sampling[set - 1][1];
            params.adaptiveDepth = sampling[set - 1][2];
            m_CrowdManager->SetObstacleAvoidanceParams(set, params);
        }
    }
    // The crowd manager may have served an earlier mesh, so it is brought back in line with the
    // manager's own values.
    m_CrowdManager->SetAvoidancePredictionTime(m_PredictionTime);
    m_CrowdManager->SetPathfindingIterationsPerFrame(m_PathIterationBudget);
    return m_CrowdManager->InitQueries(m_NavMesh, m_HeightMeshQuery, 4096);
}

// Detaches everything that refers to the mesh while the mesh still exists, then deletes it. The
// component lists are kept for the next systems. Pointers are nulled and tested, so a call with
// nothing built is harmless.
void NavMeshManager::DestroyNavMeshSystems()
{
    // Carve jobs read the surfaces' baked tiles.
    if (m_Carving && m_NavMesh)
        m_Carving->ApplyCarveResults();
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveCrowdAgent();
    for (const ObstacleRecord& record : m_Obstacles)
        record.obstacle->OnNavMeshSystemsDestroyed();
    for (OffMeshLink* link : m_OffMeshLinks)
        link->RemoveLink();
    // The crowd's queries go with the mesh; they are made again with the next systems.
    if (m_CrowdManager && m_NavMesh)
        m_CrowdManager->InitQueries(nullptr, nullptr, 4096);
    LUDEX_DELETE(m_NavMesh, kMemAI);
    m_NavMesh = nullptr;
    LUDEX_DELETE(m_NavMeshQuery, kMemAI);
    m_NavMeshQuery = nullptr;
    LUDEX_DELETE(m_HeightMeshQuery, kMemAI);
    m_HeightMeshQuery = nullptr;
    // The tile and link references in these records belonged to the deleted mesh.
    m_Surfaces.clear();
    m_PredictionTime = 2.0f;
    m_PathIterationBudget = 100;
}

// Surfaces, registered link components and connections still in the mesh keep the systems alive;
// agents and obstacles alone do not.
void NavMeshManager::DestroySystemsIfUnused()
{
    if (m_Surfaces.empty() && m_OffMeshLinks.empty() && (!m_NavMesh || !m_NavMesh->GetFirstOffMeshConnection()))
        DestroyNavMeshSystems();
}

// Returns 0 when there is no mesh. The endpoints are snapped with the agent type's radius and
// climb rather than its height.
PolyRef NavMeshManager::AddOffMeshLink(const Vector3f& start, const Vector3f& end, uint32_t instanceID,
    uint8_t direction, uint8_t area, int32_t agentTypeID)
{
    if (!m_NavMesh)
        return 0;
    OffMeshConnectionParams params{};
    params.startPos = start;
    params.endPos = end;
    params.up = Vector3f(0.0f, 1.0f, 0.0f);
    params.width = 0.0f;
    params.costModifier = -1.0f;
    params.linkDirection = direction;
    // One bit per area: area 3 gives flag 8. The range test is needed because shifting a 32-bit
    // value by 32 or more is undefined.
    params.flags = area < 32 ? 1u << area : 0u;
    params.area = area;
    params.linkType = 0;
    params.userID = instanceID;
    params.agentTypeID = agentTypeID;
    const Vector3f snap = GetLinkQueryExtents(agentTypeID);
    return m_NavMesh->AddOffMeshConnection(params, snap.x, snap.y);
}

void NavMeshManager::RemoveOffMeshLink(PolyRef ref)
{
    if (m_NavMesh)
        m_NavMesh->RemoveOffMeshConnection(ref);
}

void NavMeshManager::SetOffMeshLinkCostOverride(PolyRef ref, float cost)
{
    if (m_NavMesh)
        m_NavMesh->SetOffMeshConnectionCostModifier(ref, cost);
}

// A link is switched off by clearing its flags and on by deriving them again from its area, so the
// area has to survive deactivation. Nothing is written when the link is already in the requested
// state.
void NavMeshManager::SetOffMeshLinkActivated(PolyRef ref, bool activated)
{
    uint32_t flags = 0;
    uint8_t area = 0;
    if (!m_NavMesh || !m_NavMesh->GetPolyFlagsAndArea(ref, &flags, &area))
        return;
    if (flags == 0 && activated)
        m_NavMesh->SetOffMeshConnectionFlags(ref, area < 32 ? 1u << area : 0u);
    else if (flags != 0 && !activated)
        m_NavMesh->SetOffMeshConnectionFlags(ref, 0);
}

// On false, start and end are left untouched.
bool NavMeshManager::GetOffMeshLinkEndpoints(PolyRef ref, Vector3f* start, Vector3f* end) const
{
    const OffMeshConnection* connection = m_NavMesh ? m_NavMesh->GetOffMeshConnection(ref) : nullptr;
    if (!connection)
        return false;
    *start = connection->endPoints[0].pos;
    *end = connection->endPoints[1].pos;
    return true;
}

Vector3f NavMeshManager::GetQueryExtents(int32_t agentTypeID) const
{
    return ExtentsOf(agentTypeID, m_QueryExtents, false);
}

Vector3f NavMeshManager::GetLinkQueryExtents(int32_t agentTypeID) const
{
    return ExtentsOf(agentTypeID, m_LinkQueryExtents, true);
}

// Runs a whole search in one call and returns the number of polygons, with 0 meaning no usable
// path. The path is reset to invalid first, so an early return for missing systems, non-finite
// input or an endpoint off the mesh leaves no old result behind.
int32_t NavMeshManager::CalculatePolygonPath(NavMeshPath& path, const Vector3f& sourcePosition,
    const Vector3f& targetPosition, const QueryFilter& filter)
{
    path.polygons.clear();
    path.stamp = 0;
    path.status = kPathInvalid;
    if (!m_NavMeshQuery || !IsFinite(sourcePosition) || !IsFinite(targetPosition))
        return 0;
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    PolyRef targetRef = 0, sourceRef = 0;
    Vector3f target, source;
    m_NavMeshQuery->FindNearestPoly(targetPosition, extents, filter, &targetRef, &target);
    if (!targetRef)
        return 0;
    m_NavMeshQuery->FindNearestPoly(sourcePosition, extents, filter, &sourceRef, &source);
    if (!sourceRef)
        return 0;
    int count = 0;
    NavMeshStatus status = m_NavMeshQuery->BeginPathSearch(sourceRef, targetRef, source, target, &filter);
    if (!NavMeshStatusFailed(status))
        status = m_NavMeshQuery->ContinuePathSearch(65535, nullptr);
    if (!NavMeshStatusFailed(status))
    {
        status = m_NavMeshQuery->EndPathSearch(&count);
        // Rounds up to a multiple of 32: 33 polygons ask for 64, while 64 stay at 64.
        const size_t wanted = (size_t(count) + 31) / 32 * 32;
        if (path.polygons.capacity() < wanted)
            path.polygons.reserve(wanted);
        if (!NavMeshStatusFailed(status))
        {
            // The array is opened to its full capacity so TakePath can write directly into it,
            // then cut to the number of polygons delivered.
            path.polygons.resize_uninitialized(path.polygons.capacity());
            status = m_NavMeshQuery->TakePath(path.polygons.data(), &count, int(path.polygons.size()));
            path.polygons.resize_uninitialized(NavMeshStatusFailed(status) ? 0 : size_t(count));
        }
    }
    else
        count = 0;
    // Stamp and snapped endpoints are stored even when the search failed; only the early returns
    // above skip them.
    path.stamp = m_NavMesh->GetOffMeshTimestamp();
    path.sourcePosition = source;
    path.targetPosition = target;
    if (NavMeshStatusFailed(status) || count == 0)
    {
        path.status = kPathInvalid;
        path.polygons.resize_uninitialized(0);
        return 0;
    }
    if (!NavMeshStatusDetail(status, kNavMeshPartialResult))
    {
        path.status = kPathComplete;
        return count;
    }
    // A partial path ends short of the target, so the target position becomes the point on its
    // last polygon closest to the requested one.
    Vector3f closest;
    if (NavMeshStatusFailed(m_NavMeshQuery->ClosestPointOnPoly(path.polygons[size_t(count) - 1], target, &closest)))
    {
        path.status = kPathInvalid;
        return 0;
    }
    path.status = kPathPartial;
    path.targetPosition = closest;
    return count;
}

// Obstacle states are brought up to date even without a mesh, and before carving, which works from
// them.
void NavMeshManager::UpdatePostScript()
{
    UpdateObstacles();
    if (m_Carving && m_NavMesh)
        UpdateCarving();
}

void NavMeshManager::UpdateCarving()
{
    m_Carving->PrepareCarveJobs();
    m_Carving->ScheduleCarveJobs();
    // In play the next Update collects the results; outside play they are applied at once.
    if (!IsWorldPlaying())
        m_Carving->ApplyCarveResults();
}

void NavMeshManager::UpdateCarvingForSurface(int32_t surfaceID)
{
    if (!m_Carving || !m_NavMesh)
        return;
    // Finishes jobs already in flight before the surface is marked, so their results cannot land
    // on top of the new carve. The second apply below makes the carved tiles available on return.
    m_Carving->ApplyCarveResults();
    UpdateObstacles();
    m_Carving->MarkSurfaceForCarving(surfaceID);
    m_Carving->PrepareCarveJobs();
    m_Carving->ScheduleCarveJobs();
    m_Carving->ApplyCarveResults();
}

void NavMeshManager::Update()
{
    // Managed listeners run first, so changes they make are seen by the link and crowd steps of
    // the same frame.
    InvokeManagedPreUpdate();
    if (m_NavMeshQuery)
    {
        // The carve jobs of the previous frame, before agents move.
        if (m_Carving)
            m_Carving->ApplyCarveResults();
        UpdateOffMeshLinksKeepingCrossings();
        UpdateCrowd();
    }
    // Runs with or without a mesh, since builds do not depend on loaded systems.
    m_BuildManager->Update();
    if (m_NavMesh)
        m_NavMesh->PurgeCompletedFences();
}

// The navigation manager's obstacle and off-mesh link components: their registry, the obstacles'
// carve states turned into carving and crowd obstacles, and the links placed again when their ends
// move.
#include <utility>

#include "Modules/AI/Carving/TileCarvingManager.h"
#include "Modules/AI/Components/ComponentTransforms.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"

// The index stored in the obstacle gives its place in m_Obstacles, and -1 means not registered, so
// registering twice has no effect. The new record starts without a carving handle (-1) and without
// a crowd handle (0).
void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle)
{
    if (obstacle.GetManagerIndex() != -1)
        return;
    obstacle.SetManagerIndex(int32_t(m_Obstacles.size()));
    m_Obstacles.push_back(ObstacleRecord{&obstacle, -1, 0});
}

void NavMeshManager::UnregisterObstacle(NavMeshObstacle& obstacle)
{
    const int32_t index = obstacle.GetManagerIndex();
    // The stored index is believed only if the record there names this very obstacle.
    if (index < 0 || size_t(index) >= m_Obstacles.size() || m_Obstacles[size_t(index)].obstacle != &obstacle)
        return;
    ObstacleRecord& record = m_Obstacles[size_t(index)];
    if (m_Carving && record.carvingHandle != -1)
        m_Carving->RemoveObstacle(record.carvingHandle);
    if (m_CrowdManager && record.crowdHandle)
        m_CrowdManager->RemoveObstacle(record.crowdHandle);
    // The last record fills the gap, so its obstacle must learn the new index: with four
    // obstacles, removing index 1 moves record 3 there and sets its index to 1.
    record = m_Obstacles.back();
    record.obstacle->SetManagerIndex(index);
    m_Obstacles.pop_back();
    // Must come last: if the obstacle was itself the final record, the step above has just written
    // its old index back.
    obstacle.SetManagerIndex(-1);
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link)
{
    for (OffMeshLink* registered : m_OffMeshLinks)
        if (registered == &link)
            return;
    m_OffMeshLinks.push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(OffMeshLink& link)
{
    for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
        if (m_OffMeshLinks[i] == &link)
        {
            m_OffMeshLinks.erase(m_OffMeshLinks.begin() + i);
            return;
        }
}

// Keeps each obstacle in one of two roles. One that carves and stands still goes to the carving
// manager; one that moves or does not carve is a crowd obstacle. Transform changes are handed out
// first, because UpdateCarveState runs on them in the same frame.
void NavMeshManager::UpdateObstacles()
{
    if (m_Obstacles.empty())
        return;
    const float dt = GetTimeSource().GetDeltaTime();
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(NavMeshObstacle::s_ChangeInterest, changed);
    for (const TransformAccess& access : changed)
        if (NavMeshObstacle* obstacle = ComponentOfAccess<NavMeshObstacle>(access))
            obstacle->AddChanges(kObstaclePositionChanged | kObstacleRotationChanged | kObstacleScaleChanged);
    for (ObstacleRecord& record : m_Obstacles)
    {
        NavMeshObstacle& obstacle = *record.obstacle;
        obstacle.UpdateCarveState(dt);
        const bool carves = obstacle.GetCarving() && !obstacle.IsMoving();
        if (m_Carving)
        {
            if (carves && record.carvingHandle == -1)
                m_Carving->AddObstacle(obstacle, record.carvingHandle);
            else if (!carves && record.carvingHandle != -1)
                m_Carving->RemoveObstacle(record.carvingHandle);
        }
        if (!m_CrowdManager)
            continue;
        if (carves)
        {
            if (record.crowdHandle)
                m_CrowdManager->RemoveObstacle(record.crowdHandle);
            // Zero makes the next pass in which the obstacle no longer carves ask for a new crowd
            // obstacle.
            record.crowdHandle = 0;
            continue;
        }
        if (!record.crowdHandle)
            record.crowdHandle = m_CrowdManager->AddObstacle();
        Vector3f position, xAxis, yAxis, zAxis;
        obstacle.GetWorldTransform(position, xAxis, yAxis, zAxis);
        const Vector3f extents = obstacle.GetScaledExtents();
        // Position, velocity and shape are sent on each pass, so a crowd obstacle added just above
        // is filled in at once.
        m_CrowdManager->MoveObstacle(record.crowdHandle, position, obstacle.GetVelocity());
        if (obstacle.GetShape() == kObstacleShapeBox)
            m_CrowdManager->SetBoxObstacleShape(record.crowdHandle, extents, xAxis, yAxis, zAxis);
        else
            m_CrowdManager->SetCapsuleObstacleShape(record.crowdHandle, extents, xAxis, yAxis, zAxis);
    }
}

void NavMeshManager::UpdateOffMeshLinks()
{
    const bool playing = IsWorldPlaying();
    for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
    {
        if (playing)
            m_OffMeshLinks[i]->UpdateIfMoved();
        else
            m_OffMeshLinks[i]->UpdateLink();
    }
}

// Updating a link may give it a new reference, which would leave an agent in mid-crossing with the
// old one. Agents and owners are therefore noted first, the links updated, and each noted agent is
// given its owner's current reference.
void NavMeshManager::UpdateOffMeshLinksKeepingCrossings()
{
    // Agents crossing a link owned by a component, by the owner's instance ID.
    dynamic_array<std::pair<size_t, uint32_t>> crossing(kMemDynamicArray);
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        uint32_t owner = 0;
        const PolyRef link = m_Agents[i]->GetCurrentOffMeshLink();
        // An owner of 0 marks an automatic link, which UpdateOffMeshLinks does not touch.
        if (link && m_NavMesh && NavMeshStatusSucceed(m_NavMesh->GetOffMeshConnectionUserID(link, &owner)) && owner)
            crossing.push_back(std::make_pair(i, owner));
    }
    UpdateOffMeshLinks();
    for (const std::pair<size_t, uint32_t>& entry : crossing)
    {
        // The owner is looked up again by ID after the update. If it is gone, is no link component
        // or has no reference now, the agent's link is left alone.
        Object* owner = PPtr<Object>::FromInstanceID(int32_t(entry.second));
        const OffMeshLink* link = dynamic_ludex_cast<OffMeshLink>(owner);
        if (link && link->GetLinkRef())
            m_Agents[entry.first]->SetCurrentOffMeshLink(link->GetLinkRef());
    }
}

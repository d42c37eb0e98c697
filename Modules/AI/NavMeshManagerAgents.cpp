// The navigation manager's agents: their registry, moves made outside the crowd, the crowd step and
// the write-back of the crowd's positions and headings into the agents' transforms.
#include <algorithm>
#include <numeric>

#include "Modules/AI/Components/ComponentTransforms.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
    // Also sizes the fixed arrays of the write-back. The cap is reached at 150 agents, where 150 /
    // 10 + 1 gives 16.
    constexpr int kMaxWriteBackBatches = 16;

    // A slice of the sorted agents with the matching slice of result flags. Both point into
    // vectors owned by WriteBackAgentTransforms, which must outlive the jobs. The flags are whole
    // bytes, so neighbouring batches can write theirs at the same time without a data race.
    struct WriteBackBatch
    {
        NavMeshAgent* const* agents;
        uint8_t* written;
        int count;
        float deltaTime;
    };

    // userData is the whole batch array and index picks one. The job only notes which transforms
    // changed; the caller queues the changes afterwards.
    void WriteBackJob(void* userData, unsigned index)
    {
        const WriteBackBatch& batch = static_cast<const WriteBackBatch*>(userData)[index];
        for (int i = 0; i < batch.count; ++i)
            batch.written[i] = batch.agents[i]->UpdateTransformFromCrowd(batch.deltaTime) ? 1 : 0;
    }

    // A negative system, meaning none, gives an empty mask; system 3 gives 8. Values must stay
    // below 64.
    uint64_t SystemBit(int32_t system)
    {
        return system >= 0 ? uint64_t(1) << system : 0;
    }
}

// Keeps the rule that an agent's manager index is its position in m_Agents, which UnregisterAgent
// relies on. A second registration is ignored.
void NavMeshManager::RegisterAgent(NavMeshAgent& agent)
{
    if (agent.GetManagerIndex() != -1)
        return;
    agent.SetManagerIndex(int32_t(m_Agents.size()));
    m_Agents.push_back(&agent);
    GameObject* go = agent.GetGameObjectPtr();
    const NavMeshObstacle* obstacle = go ? go->QueryComponent<NavMeshObstacle>() : nullptr;
    // Warns only if the obstacle is itself registered; the agent stays registered either way.
    if (obstacle && obstacle->GetManagerIndex() != -1)
        LogFormattedWithMode(kLogModeScriptingWarning, kNavMeshManagerSource, __LINE__, go->GetInstanceID(),
            "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous "
            "behavior.");
}

void NavMeshManager::UnregisterAgent(NavMeshAgent& agent)
{
    const int32_t index = agent.GetManagerIndex();
    if (index < 0 || size_t(index) >= m_Agents.size() || m_Agents[size_t(index)] != &agent)
        return;
    // The last agent fills the gap: removing A from A, B, C leaves C, B with C at index 0. If the
    // agent is itself the last, it briefly gets its own index again, which is why -1 is set at the
    // end.
    m_Agents[size_t(index)] = m_Agents.back();
    m_Agents[size_t(index)]->SetManagerIndex(index);
    m_Agents.pop_back();
    agent.SetManagerIndex(-1);
}

// Counterpart to DestroyNavMeshSystems, which detaches agents and links but leaves them in these
// lists.
void NavMeshManager::ReconnectAgentsAndLinks()
{
    for (NavMeshAgent* agent : m_Agents)
        agent->EnsureInCrowd();
    for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
        m_OffMeshLinks[i]->EnsureLink();
}

void NavMeshManager::SyncMovedAgent(NavMeshAgent& agent)
{
    if (!m_CrowdManager || !agent.GetCrowdHandle() || !(agent.GetUpdateFlags() & kAgentUpdatePosition))
        return;
    const TransformAccess access = agent.GetGameObject().QueryTransform()->GetTransformAccess();
    // Clears the pending move mark, so UpdateCrowd does not apply the same move a second time.
    if (access.hierarchy)
        access.hierarchy->SetChangedSystems(access.index, SystemBit(NavMeshAgent::s_MoveInterest), false);
    m_CrowdManager->MoveAgent(m_CrowdManager->GetRowQueries(), agent.GetCrowdHandle(), 0,
        agent.CrowdPositionOfTransform());
}

// Carries outside changes into the crowd, steps it, then writes the result back, so a script's
// move takes part in the step instead of being overwritten.
void NavMeshManager::UpdateCrowd()
{
    const float dt = GetTimeSource().GetDeltaTime();
    // Leaving before the dispatch is read keeps pending moves for the next step that has time to
    // advance.
    if (dt == 0.0f || m_Agents.empty() || !m_CrowdManager)
        return;
    // Moves and scalings made outside the crowd since the last step.
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch.GetChangedTransforms(NavMeshAgent::s_MoveInterest, changed);
    for (const TransformAccess& access : changed)
    {
        NavMeshAgent* agent = ComponentOfAccess<NavMeshAgent>(access);
        if (agent && agent->GetCrowdHandle() && (agent->GetUpdateFlags() & kAgentUpdatePosition))
            m_CrowdManager->MoveAgent(m_CrowdManager->GetRowQueries(), agent->GetCrowdHandle(), 0,
                agent->CrowdPositionOfTransform());
    }
    changed.clear();
    dispatch.GetChangedTransforms(NavMeshAgent::s_ScaleInterest, changed);
    // Scale affects the agent's crowd parameters, so this applies even to agents that do not
    // update their position.
    for (const TransformAccess& access : changed)
        if (NavMeshAgent* agent = ComponentOfAccess<NavMeshAgent>(access); agent && agent->GetCrowdHandle())
            agent->UpdateCrowdParameters();
    m_CrowdManager->Update(dt);
    WriteBackAgentTransforms(dt);
}

// Fills starts with the batch beginnings plus a closing count, so it needs room for one entry more
// than the batches. Equal hierarchies must be adjacent. With 25 agents in separate hierarchies, 3
// batches start at 0, 8 and 16; if agents 7 and 8 share one, the starts become 0, 9 and 17. No
// agents give no batches.
int NavMeshManager::CalculateWriteBackBatches(const void* const* hierarchies, int count, int* starts)
{
    const int wanted = std::min(count / 10 + 1, kMaxWriteBackBatches);
    int batches = 0, at = 0;
    for (int b = 0; b < wanted && at < count; ++b)
    {
        starts[batches++] = at;
        // Shares what is left among the remaining batches, which evens out earlier extensions. The
        // minimum of 1 guarantees progress and keeps the look back at the previous entry in range.
        at += std::max(1, (count - at) / (wanted - b));
        while (at < count && hierarchies[at] == hierarchies[at - 1])
            ++at;
    }
    starts[batches] = count;
    return batches;
}

// Sorts the agents by transform hierarchy, updates them in batches and then reports the changed
// transforms. Two jobs therefore never write into the same hierarchy.
void NavMeshManager::WriteBackAgentTransforms(float deltaTime)
{
    const size_t count = m_Agents.size();
    std::vector<const void*> hierarchyOf(count);
    std::vector<int32_t> slotOf(count);
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
    {
        const TransformAccess access = m_Agents[i]->GetGameObject().QueryTransform()->GetTransformAccess();
        hierarchyOf[i] = access.hierarchy;
        slotOf[i] = access.index;
    }
    std::iota(order.begin(), order.end(), size_t(0));
    // Grouping by hierarchy is what the batch cutting requires; slots order the agents within a
    // group. std::less is used because a plain comparison of unrelated pointers has no guaranteed
    // order.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (hierarchyOf[a] != hierarchyOf[b])
            return std::less<const void*>()(hierarchyOf[a], hierarchyOf[b]);
        return slotOf[a] < slotOf[b];
    });
    std::vector<NavMeshAgent*> agents(count);
    std::vector<const void*> hierarchies(count);
    for (size_t i = 0; i < count; ++i)
    {
        agents[i] = m_Agents[order[i]];
        hierarchies[i] = hierarchyOf[order[i]];
    }
    int starts[kMaxWriteBackBatches + 1];
    const int batchCount = CalculateWriteBackBatches(hierarchies.data(), int(count), starts);
    std::vector<uint8_t> written(count, 0);
    WriteBackBatch batches[kMaxWriteBackBatches];
    for (int b = 0; b < batchCount; ++b)
        batches[b] = WriteBackBatch{agents.data() + starts[b], written.data() + starts[b], starts[b + 1] - starts[b],
            deltaTime};
    // A single batch runs directly on this thread. The fence must be waited for here, as the jobs
    // use local arrays.
    if (JobQueueExists() && batchCount > 1)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &WriteBackJob, batches, batchCount);
        SyncFence(fence);
    }
    else
        for (int b = 0; b < batchCount; ++b)
            WriteBackJob(batches, unsigned(b));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Done after all batches have finished, on the calling thread, and only for agents whose
    // transform was really written.
    for (size_t i = 0; i < count; ++i)
        if (written[i])
            dispatch.QueueTransformChange(agents[i]->GetGameObject().QueryTransform()->GetTransformAccess());
    // The write-back is no outside move: the agents' own move bits are cleared.
    dispatch.HasChangedTransforms(SystemBit(NavMeshAgent::s_MoveInterest));
}

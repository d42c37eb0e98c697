#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"

namespace
{
    const int kDefaultLoopNodeCount = 1 + PlayerLoopCallbacks::kPhaseCount + PlayerLoopCallbacks::kStepSlotCount;

    PlayerLoopNodes* s_DefaultLoop = nullptr;
    // The loop that runs, and the one that takes over at the start of the next frame.
    PlayerLoopNodes* s_CurrentLoop = nullptr;
    PlayerLoopNodes* s_PendingLoop = nullptr;
    // A replacement dropped while it ran; freed once the frame is over.
    PlayerLoopNodes* s_RetiredLoop = nullptr;
    bool s_InPlayerLoop = false;
    bool s_QuitCallbackRegistered = false;
    PlayerLoopManagedInvoker s_ManagedInvoker = nullptr;

    bool IsReplacement(const PlayerLoopNodes* loop)
    {
        return loop != nullptr && loop != s_DefaultLoop;
    }

    void FreeLoop(PlayerLoopNodes*& loop)
    {
        if (loop == nullptr)
            return;
        for (PlayerLoopNode& node : *loop)
            node.updateDelegate.Release();
        LUDEX_DELETE(loop, kMemDefault);
        loop = nullptr;
    }

    // Frees a replacement that neither runs nor waits to run.
    void FreeIfUnused(PlayerLoopNodes*& loop)
    {
        if (IsReplacement(loop) && loop != s_CurrentLoop && loop != s_PendingLoop)
            FreeLoop(loop);
        loop = nullptr;
    }

    void RetireCurrentReplacement()
    {
        if (!IsReplacement(s_CurrentLoop))
            return;
        if (s_InPlayerLoop)
        {
            FreeLoop(s_RetiredLoop);
            s_RetiredLoop = s_CurrentLoop;
        }
        else
            FreeLoop(s_CurrentLoop);
        s_CurrentLoop = s_DefaultLoop;
    }

    bool FixedUpdateCondition()
    {
        TimeManager* time = GetTimeManagerIfExists();
        return time != nullptr && time->StepFixedTime();
    }

    // Calls the node's native step (unless its word says it is idle) or managed update, or runs
    // its children.
    inline void RunPlayerLoopChild(const PlayerLoopNode* child)
    {
        if (child->nativeCallbackSlot != nullptr)
        {
            // An idle step costs the walk its word's test, not a call.
            const bool* hasWork = child->hasWorkSlot ? *child->hasWorkSlot : nullptr;
            if (hasWork == nullptr || *hasWork)
            {
                if (const PlayerLoopCallback callback = *child->nativeCallbackSlot)
                    callback();
            }
        }
        else if (child->updateMethod != nullptr)
        {
            if (s_ManagedInvoker != nullptr)
                s_ManagedInvoker(child->updateDelegate.Resolve(), child->updateMethod);
        }
        else
            RunPlayerLoopNode(child);
    }

    // Every node's children lie inside its own range, so the executor never walks past the end.
    bool IsConsistentLoop(const PlayerLoopNodes& nodes)
    {
        const uint64_t count = nodes.size();
        for (uint64_t i = 0; i < count; ++i)
        {
            if (nodes[i].descendantCount >= count - i)
                return false;
            const uint64_t end = i + nodes[i].descendantCount;
            for (uint64_t child = i + 1; child <= end; child += 1 + nodes[child].descendantCount)
            {
                if (child + nodes[child].descendantCount > end)
                    return false;
            }
        }
        return true;
    }
}

bool PlayerLoopFixedUpdateCondition()
{
    return FixedUpdateCondition();
}

void BuildDefaultPlayerLoop()
{
    if (s_DefaultLoop == nullptr)
        s_DefaultLoop = LUDEX_NEW(PlayerLoopNodes, kMemDefault)(kMemDefault);
    PlayerLoopNodes& nodes = *s_DefaultLoop;
    for (PlayerLoopNode& node : nodes)
        node.updateDelegate.Release();
    nodes.clear();
    nodes.resize_initialized(kDefaultLoopNodeCount);

    FillPlayerLoopTypes();
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    const PlayerLoopPhase* phases = GetPlayerLoopPhases();
    size_t next = 1;
    nodes[0].descendantCount = 0;
    for (int phase = 0; phase < PlayerLoopCallbacks::kPhaseCount; ++phase)
    {
        PlayerLoopNode& phaseNode = nodes[next++];
        phaseNode.type = FindPlayerLoopClass(phases[phase].name);
        phaseNode.descendantCount = uint64_t(phases[phase].stepCount);
        if (phases[phase].firstSlot == PlayerLoopCallbacks::kFixedUpdateClearLines)
            phaseNode.loopCondition = &FixedUpdateCondition;
        ++nodes[0].descendantCount;
        for (int step = 0; step < phases[phase].stepCount; ++step)
        {
            const int slot = phases[phase].firstSlot + step;
            PlayerLoopNode& stepNode = nodes[next++];
            stepNode.type = table.types[slot];
            stepNode.nativeCallbackSlot = &table.slots[slot];
            stepNode.hasWorkSlot = &table.hasWork[slot];
            ++nodes[0].descendantCount;
        }
    }

    if (s_CurrentLoop == nullptr)
        s_CurrentLoop = s_DefaultLoop;
    if (!s_QuitCallbackRegistered)
        s_QuitCallbackRegistered = GlobalCallbacks::Get().playerQuit.Register(&ResetPlayerLoopToDefault);
}

void RunPlayerLoopNode(const PlayerLoopNode* node)
{
    for (;;)
    {
        const PlayerLoopCondition condition = node->loopCondition;
        if (condition != nullptr && !condition())
            return;
        const PlayerLoopNode* const end = node + 1 + node->descendantCount;
        for (const PlayerLoopNode* child = node + 1; child < end;)
        {
            // A step's successor is found by a predicted branch, not by the step's own count, so
            // the walk over a run of steps does not wait for each load before the next.
            if (child->descendantCount == 0)
            {
                RunPlayerLoopChild(child);
                ++child;
            }
            else
            {
                RunPlayerLoopChild(child);
                child += 1 + child->descendantCount;
            }
        }
        if (node->loopCondition == nullptr)
            return;
    }
}

void PlayerLoop()
{
    if (s_InPlayerLoop)
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Misc/PlayerLoop", 323,
            "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
            "Please contact Customer Support with a sample project so that we can reproduce the problem and "
            "troubleshoot it.");
        return;
    }
    s_InPlayerLoop = true;

    if (TimeManager* time = GetTimeManagerIfExists())
        time->OnFrameTimingEvent(TimeManager::kFrameStart);
    SetWorldPlayingThisFrame(IsWorldPlaying());
    RefreshPlayerCoreStepWork();

    if (s_PendingLoop != nullptr)
    {
        PlayerLoopNodes* previous = s_CurrentLoop;
        s_CurrentLoop = s_PendingLoop;
        s_PendingLoop = nullptr;
        FreeIfUnused(previous);
    }
    if (s_DefaultLoop == nullptr || s_DefaultLoop->empty())
        BuildDefaultPlayerLoop();
    if (s_CurrentLoop == nullptr)
        s_CurrentLoop = s_DefaultLoop;

    RunPlayerLoopNode(s_CurrentLoop->data());

    if (TimeManager* time = GetTimeManagerIfExists())
        time->OnFrameTimingEvent(TimeManager::kFrameEnd);
    s_InPlayerLoop = false;
    FreeLoop(s_RetiredLoop);
}

void ResetPlayerLoopToDefault()
{
    if (IsReplacement(s_PendingLoop))
        FreeLoop(s_PendingLoop);
    RetireCurrentReplacement();
    s_PendingLoop = s_DefaultLoop;
}

void ReleasePlayerLoopStorage()
{
    if (IsReplacement(s_PendingLoop))
        FreeLoop(s_PendingLoop);
    RetireCurrentReplacement();
    FreeLoop(s_RetiredLoop);
    FreeLoop(s_DefaultLoop);
    s_CurrentLoop = nullptr;
    s_PendingLoop = nullptr;
    if (s_QuitCallbackRegistered)
        GlobalCallbacks::Get().playerQuit.Unregister(&ResetPlayerLoopToDefault);
    s_QuitCallbackRegistered = false;
}

const PlayerLoopNodes& GetDefaultPlayerLoop()
{
    static const PlayerLoopNodes s_Empty(kMemDefault);
    return s_DefaultLoop ? *s_DefaultLoop : s_Empty;
}

bool SetReplacementPlayerLoop(PlayerLoopNodes& nodes)
{
    if (nodes.empty() || !IsConsistentLoop(nodes))
    {
        LUDEX_LOG_ERROR("The player loop was not replaced: its nodes do not form one tree.");
        return false;
    }
    PlayerLoopNodes* loop = LUDEX_NEW(PlayerLoopNodes, kMemDefault)(kMemDefault);
    loop->swap(nodes);
    if (IsReplacement(s_PendingLoop) && s_PendingLoop != s_CurrentLoop)
        FreeLoop(s_PendingLoop);
    s_PendingLoop = loop;
    return true;
}

bool IsDefaultPlayerLoopCurrent()
{
    const PlayerLoopNodes* effective = s_PendingLoop ? s_PendingLoop : s_CurrentLoop;
    return effective == nullptr || effective == s_DefaultLoop;
}

void SetPlayerLoopManagedInvoker(PlayerLoopManagedInvoker invoker)
{
    s_ManagedInvoker = invoker;
}

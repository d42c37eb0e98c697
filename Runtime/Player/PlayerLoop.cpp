#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Profiler/ProfilerManager.h"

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

    // The current loop flattened into a list of operations, rebuilt at the start of a frame after
    // the loop changed. A run of native steps that are consecutive slots of the callback table is
    // one operation over the table's stored slots (see the stored steps below); a group with a
    // loop condition is a begin and an end operation around its children; a group without one
    // adds nothing.
    enum PlayerLoopOpKind : uint32_t
    {
        kOpTableSteps,  // table slots [first, first + count); stored steps [storedFirst, storedEnd)
        kOpNativeStep,  // a slot outside the table, or a word that is not the table's
        kOpManagedStep,
        kOpLoopBegin,  // count: the operation after the matching end
        kOpLoopEnd,    // count: the matching begin
    };
    struct PlayerLoopOp
    {
        PlayerLoopOpKind kind;
        uint32_t count;
        int first;
        uint32_t storedFirst;
        uint32_t storedEnd;
        PlayerLoopCallback* slot;
        const bool* const* hasWorkSlot;
        const PlayerLoopNode* node;
        PlayerLoopCondition condition;
    };
    typedef dynamic_array<PlayerLoopOp> PlayerLoopOps;

    PlayerLoopOps* s_Ops = nullptr;
    // The loop the operations were made from; null: make them again before the next frame.
    const PlayerLoopNodes* s_OpsLoop = nullptr;

    // The slots of the table operations that hold a callback, in slot order with their callbacks
    // and words: a frame calls through this list and never reads the table. Listed again before a table
    // operation runs and after a step's call whenever the slot generation moved, so a callback
    // stored or cleared between frames or by an earlier step takes effect as if the slots were
    // read when their step comes up (a word given to a slot likewise). The words themselves are
    // read when the step comes up.
    struct PlayerLoopStoredStep
    {
        PlayerLoopCallback callback;
        const bool* hasWork;
        int slot;
    };
    typedef dynamic_array<PlayerLoopStoredStep> PlayerLoopStoredSteps;

    PlayerLoopStoredSteps* s_Stored = nullptr;
    // The slot generation the stored steps were listed at.
    uint32_t s_StoredGeneration = 0;

    void ListStoredSteps(PlayerLoopOp* ops, size_t count)
    {
        if (s_Stored == nullptr)
            s_Stored = LUDEX_NEW(PlayerLoopStoredSteps, kMemDefault)(kMemDefault);
        s_Stored->clear();
        const PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
        for (size_t i = 0; i < count; ++i)
        {
            PlayerLoopOp& op = ops[i];
            if (op.kind != kOpTableSteps)
                continue;
            op.storedFirst = uint32_t(s_Stored->size());
            for (int slot = op.first, end = op.first + int(op.count); slot < end; ++slot)
            {
                if (const PlayerLoopCallback callback = table.slots[slot])
                    s_Stored->push_back(PlayerLoopStoredStep{callback, table.hasWork[slot], slot});
            }
            op.storedEnd = uint32_t(s_Stored->size());
        }
        s_StoredGeneration = g_PlayerLoopSlotGeneration;
    }

    void InvalidateOps()
    {
        s_OpsLoop = nullptr;
    }

    bool IsReplacement(const PlayerLoopNodes* loop)
    {
        return loop != nullptr && loop != s_DefaultLoop;
    }

    void FreeLoop(PlayerLoopNodes*& loop)
    {
        if (loop == nullptr)
            return;
        if (loop == s_OpsLoop)
            InvalidateOps();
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
        return GetTimeSource().StepFixedTime();
    }

    // The table slot the node's callback slot is, when its word is the table's too; -1 otherwise.
    int TableStepSlot(const PlayerLoopNode& node)
    {
        const PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
        const uintptr_t slot = reinterpret_cast<uintptr_t>(node.nativeCallbackSlot);
        const uintptr_t first = reinterpret_cast<uintptr_t>(&table.slots[0]);
        if (slot < first || slot >= first + sizeof(PlayerLoopCallback) * PlayerLoopCallbacks::kStepSlotCount ||
            (slot - first) % sizeof(PlayerLoopCallback) != 0)
            return -1;
        const int index = int((slot - first) / sizeof(PlayerLoopCallback));
        return node.hasWorkSlot == &table.hasWork[index] ? index : -1;
    }

    void CompileNode(const PlayerLoopNode* node, PlayerLoopOps& ops);

    void CompileChildren(const PlayerLoopNode* node, PlayerLoopOps& ops)
    {
        const PlayerLoopNode* const end = node + 1 + node->descendantCount;
        for (const PlayerLoopNode* child = node + 1; child < end; child += 1 + child->descendantCount)
        {
            PlayerLoopOp op = {};
            if (child->nativeCallbackSlot != nullptr)
            {
                // A node with a native callback stands for its children.
                const int slot = TableStepSlot(*child);
                if (slot >= 0 && !ops.empty() && ops.back().kind == kOpTableSteps &&
                    ops.back().first + int(ops.back().count) == slot)
                {
                    ++ops.back().count;
                    continue;
                }
                if (slot >= 0)
                {
                    op.kind = kOpTableSteps;
                    op.first = slot;
                    op.count = 1;
                }
                else
                {
                    op.kind = kOpNativeStep;
                    op.slot = child->nativeCallbackSlot;
                    op.hasWorkSlot = child->hasWorkSlot;
                }
            }
            else if (child->updateMethod != nullptr)
            {
                op.kind = kOpManagedStep;
                op.node = child;
            }
            else
            {
                CompileNode(child, ops);
                continue;
            }
            ops.push_back(op);
        }
    }

    void CompileNode(const PlayerLoopNode* node, PlayerLoopOps& ops)
    {
        if (node->loopCondition == nullptr)
        {
            CompileChildren(node, ops);
            return;
        }
        const size_t begin = ops.size();
        PlayerLoopOp op = {};
        op.kind = kOpLoopBegin;
        op.condition = node->loopCondition;
        ops.push_back(op);
        CompileChildren(node, ops);
        op.kind = kOpLoopEnd;
        op.count = uint32_t(begin);
        ops.push_back(op);
        ops[begin].count = uint32_t(ops.size());
    }

    void CompileOps(const PlayerLoopNodes& loop)
    {
        if (s_Ops == nullptr)
            s_Ops = LUDEX_NEW(PlayerLoopOps, kMemDefault)(kMemDefault);
        s_Ops->clear();
        CompileNode(loop.data(), *s_Ops);
        s_OpsLoop = &loop;
        // The new operations have no stored steps yet.
        s_StoredGeneration = g_PlayerLoopSlotGeneration - 1;
    }

    // An idle step costs the walk its word's test, not a call; an empty slot costs nothing. A
    // callback or word stored by an earlier step takes effect at once.
    void RunOps(PlayerLoopOp* ops, size_t count)
    {
        for (size_t i = 0; i < count;)
        {
            const PlayerLoopOp& op = ops[i];
            switch (op.kind)
            {
                case kOpTableSteps:
                {
                    if (s_StoredGeneration != g_PlayerLoopSlotGeneration)
                        ListStoredSteps(ops, count);
                    const PlayerLoopStoredStep* stored = s_Stored->data();
                    uint32_t listed = s_StoredGeneration;
                    uint32_t next = op.storedFirst;
                    while (next < op.storedEnd)
                    {
                        // Field by field: the slot is all that is kept across the call.
                        const PlayerLoopStoredStep& step = stored[next++];
                        const bool* const hasWork = step.hasWork;
                        if (hasWork != nullptr && !*hasWork)
                            continue;
                        const int slot = step.slot;
                        step.callback();
                        if (listed != g_PlayerLoopSlotGeneration)
                        {
                            // The step stored or cleared a callback or word: go on after its slot.
                            ListStoredSteps(ops, count);
                            stored = s_Stored->data();
                            listed = s_StoredGeneration;
                            next = op.storedFirst;
                            while (next < op.storedEnd && stored[next].slot <= slot)
                                ++next;
                        }
                    }
                    ++i;
                    break;
                }
                case kOpNativeStep:
                {
                    const bool* hasWork = op.hasWorkSlot ? *op.hasWorkSlot : nullptr;
                    if (hasWork == nullptr || *hasWork)
                    {
                        if (const PlayerLoopCallback callback = *op.slot)
                            callback();
                    }
                    ++i;
                    break;
                }
                case kOpManagedStep:
                    if (s_ManagedInvoker != nullptr)
                    {
                        ManagedTempMemScope tempMemory;
                        s_ManagedInvoker(op.node->updateDelegate.Resolve(), op.node->updateMethod);
                    }
                    ++i;
                    break;
                case kOpLoopBegin: i = op.condition() ? i + 1 : op.count; break;
                case kOpLoopEnd: i = op.count; break;
            }
        }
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
    if (s_OpsLoop == &nodes)
        InvalidateOps();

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

void PlayerLoop()
{
    if (s_InPlayerLoop)
    {
        constexpr int kRecursiveLoopLogLine = 323;
        LUDEX_LOG_AT(kLogModeError, "Runtime/Misc/PlayerLoop", kRecursiveLoopLogLine,
            "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
            "Please contact Customer Support with a sample project so that we can reproduce the problem and "
            "troubleshoot it.");
        return;
    }
    s_InPlayerLoop = true;

    // Every player-loop frame is a profiler frame.
    if (ProfilerManager* profiler = GetProfilerManagerPtr())
        profiler->InvokeFrameCallbacks();
    GetTimeSource().OnFrameTimingEvent(TimeManager::kFrameStart);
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

    if (s_OpsLoop != s_CurrentLoop)
        CompileOps(*s_CurrentLoop);
    RunOps(s_Ops->data(), s_Ops->size());

    GetTimeSource().OnFrameTimingEvent(TimeManager::kFrameEnd);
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
    if (s_Ops != nullptr)
        LUDEX_DELETE(s_Ops, kMemDefault);
    s_Ops = nullptr;
    if (s_Stored != nullptr)
        LUDEX_DELETE(s_Stored, kMemDefault);
    s_Stored = nullptr;
    InvalidateOps();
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

PlayerLoopManagedInvoker SetPlayerLoopManagedInvoker(PlayerLoopManagedInvoker invoker)
{
    const PlayerLoopManagedInvoker previous = s_ManagedInvoker;
    s_ManagedInvoker = invoker;
    return previous;
}

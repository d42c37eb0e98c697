/*
 * Updates the legacy animation components from the player loop and owns the manager and the
 * network provider. The two lists are rings closed by a head node, so linking and unlinking need
 * no null checks. The manager's constructor puts one step function into two player-loop slots, and
 * that function calls Update, which picks the list by the time source. InitializeAnimationManager
 * sets this up and CleanupAnimationManager takes it down.
 */
#include "Modules/Animation/AnimationManager.h"

#include "Modules/Animation/AnimationStateNetworkProvider.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
    AnimationManager* s_AnimationManager = nullptr;
    AnimationStateNetworkProvider* s_NetworkProvider = nullptr;

    // Serves both slots. It does not know which slot called it, since Update asks the time source
    // whether a fixed step is running.
    void LegacyAnimationUpdateStep()
    {
        if (s_AnimationManager != nullptr && IsWorldPlayingThisFrame())
            s_AnimationManager->Update();
    }

    const int kStepSlots[] = {
        PlayerLoopCallbacks::kFixedUpdateLegacyFixedAnimationUpdate,
        PlayerLoopCallbacks::kPreLateUpdateLegacyAnimationUpdate,
    };
}

void AnimationListNode::RemoveFromList()
{
    // A node outside any list points to itself, so these writes then change nothing and a repeated
    // call has no effect.
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = this;
    m_Next = this;
}

void AnimationListNode::InsertBefore(AnimationListNode& position)
{
    // Unlinking first keeps a node in one list at most. Inserting before a head appends at the end
    // of its ring.
    RemoveFromList();
    m_Previous = position.m_Previous;
    m_Next = &position;
    position.m_Previous->m_Next = this;
    position.m_Previous = this;
}

AnimationManager::AnimationManager()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    for (int slot : kStepSlots)
    {
        table.slots[slot] = &LegacyAnimationUpdateStep;
        // The player loop is given the address of m_MayHaveNodes, so the destructor has to
        // withdraw it before the manager goes away.
        SetPlayerLoopHasWork(slot, &m_MayHaveNodes);
    }
}

AnimationManager::~AnimationManager()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    for (int slot : kStepSlots)
    {
        // Only entries that are still the manager's own are cleared. A callback that has since
        // been put into the slot stays.
        if (table.slots[slot] == &LegacyAnimationUpdateStep)
            table.slots[slot] = nullptr;
        if (table.hasWork[slot] == &m_MayHaveNodes)
            SetPlayerLoopHasWork(slot, nullptr);
    }
    // The components outlive the manager only at shutdown: they leave the lists unlinked.
    while (m_NormalList.IsInList())
        m_NormalList.m_Next->RemoveFromList();
    while (m_PhysicsList.IsInList())
        m_PhysicsList.m_Next->RemoveFromList();
}

void AnimationManager::Add(AnimationListNode& node, bool animatePhysics)
{
    node.InsertBefore(animatePhysics ? m_PhysicsList : m_NormalList);
    m_MayHaveNodes = true;
}

void AnimationManager::Update()
{
    const ITimeSource& time = GetTimeSource();
    Head& list = time.IsUsingFixedTimeStep() ? m_PhysicsList : m_NormalList;
    const double now = time.GetCurTime();

    // The pass works off a detached copy of the list, so that updates may add and remove components.
    Head pending;
    if (!list.IsInList())
    {
        m_MayHaveNodes = !IsEmpty();
        return;
    }
    // Both ends must be read before the head is reset to empty. With A and B in the list, the ring
    // becomes pending, A, B and back to pending, while list is empty.
    AnimationListNode* first = list.m_Next;
    AnimationListNode* last = list.m_Previous;
    list.m_Next = &list;
    list.m_Previous = &list;
    pending.m_Next = first;
    pending.m_Previous = last;
    first->m_Previous = &pending;
    last->m_Next = &pending;

    while (pending.IsInList())
    {
        AnimationListNode& node = *pending.m_Next;
        // The node goes back into its list before its update, so it may unlink or destroy itself
        // there, and the loop does not touch it afterwards. Taking from the front and appending
        // keeps the order, and each turn shortens pending, so the loop ends.
        node.InsertBefore(list);
        node.UpdateAnimation(now);
    }
    m_MayHaveNodes = !IsEmpty();
}

AnimationManager* GetAnimationManagerPtr()
{
    return s_AnimationManager;
}

void InitializeAnimationManager()
{
    if (s_AnimationManager == nullptr)
        s_AnimationManager = LUDEX_NEW(AnimationManager, kMemAnimation)();
    if (s_NetworkProvider == nullptr)
    {
        s_NetworkProvider = LUDEX_NEW(AnimationStateNetworkProvider, kMemPhysics)();
        SetAnimationStateNetworkProvider(s_NetworkProvider);
    }
}

void CleanupAnimationManager()
{
    LUDEX_DELETE(s_AnimationManager, kMemAnimation);
    s_AnimationManager = nullptr;
    // The provider is withdrawn before it is deleted, so that no pointer to freed memory stays
    // registered.
    SetAnimationStateNetworkProvider(nullptr);
    LUDEX_DELETE(s_NetworkProvider, kMemPhysics);
    s_NetworkProvider = nullptr;
}

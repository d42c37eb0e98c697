/*
 * Runs the update calls of behaviours from flat arrays kept per execution-order key. AddBehaviour
 * puts a node in a key's pending array; the next CommonUpdate integrates it into the active array
 * and then walks that array by index. A node that leaves only clears its slot, and slots are
 * closed up when no pass is running, so indices hold during callbacks. The three managers are
 * globals that must be created before their getters are used.
 */
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/Allocator/ManagedTempMemScope.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/GameObject.h"

#include <algorithm>
#include <cstring>

namespace
{
    BehaviourManager* g_BehaviourManager = nullptr;
    FixedBehaviourManager* g_FixedBehaviourManager = nullptr;
    LateBehaviourManager* g_LateBehaviourManager = nullptr;

    // How many entries ahead a pass fetches what the call reads: enough calls to cover a miss to
    // main memory.
    const size_t kFetchAhead = 8;

    void AppendAtTail(BehaviourListLink& list, BehaviourListLink& node)
    {
        node.prev = list.prev;
        node.next = &list;
        list.prev->next = &node;
        list.prev = &node;
    }

    // Moves every node of `from` to the tail of `to`, keeping their order; `from` ends empty.
    void SpliceAtTail(BehaviourListLink& to, BehaviourListLink& from)
    {
        // An empty list's head points at itself; going on would link the head of `from` into `to`
        // as if it were a node.
        if (from.next == &from)
            return;
        BehaviourListLink* first = from.next;
        BehaviourListLink* last = from.prev;
        first->prev = to.prev;
        to.prev->next = first;
        last->next = &to;
        to.prev = last;
        from.next = &from;
        from.prev = &from;
    }

    // Fills one slot across the three parallel arrays and points the node at it. The node's former
    // slot is not cleared here, so the caller must have unlinked it or be about to empty its old
    // array.
    void AppendEntry(BehaviourPassArray& array, BehaviourListNode& node, const BehaviourPassEntry& entry,
        const BehaviourDirectCallColdData& cold)
    {
        node.array = &array;
        node.index = uint32_t(array.entries.size());
        array.entries.push_back(entry);
        array.cold.push_back(cold);
        array.nodes.push_back(&node);
    }

    // Drops the slots of nodes that left, keeping the order.
    void Compact(BehaviourPassArray& array)
    {
        if (array.holes == 0)
            return;
        size_t kept = 0;
        // With nodes A, null, B, C, B moves from slot 2 to 1 and C from 3 to 2, and three slots
        // stay. Each node's index must follow its slot, since RemoveFromList writes through it.
        for (size_t i = 0; i < array.nodes.size(); ++i)
        {
            BehaviourListNode* node = array.nodes[i];
            if (node == nullptr)
                continue;
            node->index = uint32_t(kept);
            if (kept != i)
            {
                array.entries[kept] = array.entries[i];
                array.cold[kept] = array.cold[i];
                array.nodes[kept] = node;
            }
            ++kept;
        }
        array.entries.resize_uninitialized(kept);
        array.cold.resize_uninitialized(kept);
        array.nodes.resize_uninitialized(kept);
        array.holes = 0;
    }

    // Node destructors write into the array they point at, so the nodes must let go before its
    // storage is freed.
    void DetachAll(BehaviourPassArray& array)
    {
        for (BehaviourListNode* node : array.nodes)
            if (node != nullptr)
                node->array = nullptr;
        array.entries.clear_dealloc();
        array.cold.clear_dealloc();
        array.nodes.clear_dealloc();
        array.holes = 0;
    }

    // Counts a manager's running pass for its duration, also when a callback throws.
    struct RunningPass
    {
        explicit RunningPass(int& passes) : count(passes) { ++count; }
        ~RunningPass() { --count; }
        RunningPass(const RunningPass&) = delete;
        RunningPass& operator=(const RunningPass&) = delete;
        int& count;
    };
}

BehaviourListIterator::BehaviourListIterator(BehaviourListLink& list) : m_List(list), m_Current(nullptr)
{
    m_Local.prev = &m_Local;
    m_Local.next = &m_Local;
    SpliceAtTail(m_Local, list);
}

BehaviourListIterator::~BehaviourListIterator()
{
    // An iteration left early puts its remaining nodes back.
    SpliceAtTail(m_List, m_Local);
}

// Linking the node back before returning it lets a callback unlink it. Nodes added to the list
// meanwhile are not visited. With A, B, C, the first call leaves A in the list and B, C in the
// local one.
BehaviourListNode* BehaviourListIterator::GetNext()
{
    if (m_Local.next == &m_Local)
    {
        m_Current = nullptr;
        return nullptr;
    }
    BehaviourListNode* node = static_cast<BehaviourListNode*>(m_Local.next);
    node->RemoveFromList();
    AppendAtTail(m_List, *node);
    m_Current = node;
    return node;
}

BaseBehaviourManager::Lists::Lists() : active(kMemBaseObject), pending(kMemBaseObject) {}

BaseBehaviourManager::~BaseBehaviourManager()
{
    // Nodes that outlive the manager are no longer in a list.
    for (auto& entry : m_Lists)
    {
        DetachAll(entry.second.active);
        DetachAll(entry.second.pending);
    }
}

// A node that joins again loses its old slot and goes to the tail. Map elements do not move when
// other keys are added, so the array address kept in the node stays good.
void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t key)
{
    Lists& lists = m_Lists[key];
    m_HasLists = true;
    node.RemoveFromList();
    BehaviourPassEntry entry{};
    entry.behaviour = node.behaviour;
    AppendEntry(lists.pending, node, entry, BehaviourDirectCallColdData{});
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
    {
        BehaviourPassArray& active = entry.second.active;
        BehaviourPassArray& pending = entry.second.pending;
        // A running pass reads the active slots by index: they stay where they are until it ends.
        if (m_RunningPasses == 0)
            Compact(active);
        if (pending.entries.empty())
            continue;
        // Ten active slots and four pending ones with one hole need room for 13.
        const size_t joining = active.entries.size() + pending.entries.size() - pending.holes;
        active.entries.reserve(joining, false);
        active.cold.reserve(joining, false);
        active.nodes.reserve(joining, false);
        for (size_t i = 0; i < pending.nodes.size(); ++i)
            if (BehaviourListNode* node = pending.nodes[i])
            {
                // A direct call made on a pending node was not seen by the last checking pass.
                if (pending.entries[i].directCall != nullptr)
                    active.activeCheckedGeneration = ~uint64_t(0);
                // This moves the node's array and index to the active slot, so emptying the
                // pending arrays below leaves no node pointing into them.
                AppendEntry(active, *node, pending.entries[i], pending.cold[i]);
            }
        pending.entries.resize_uninitialized(0);
        pending.cold.resize_uninitialized(0);
        pending.nodes.resize_uninitialized(0);
        pending.holes = 0;
    }
}

namespace
{
    bool IsOnActiveGameObject(const BehaviourListNode* node)
    {
        const GameObject* go = node != nullptr ? node->behaviour->GetGameObjectPtr() : nullptr;
        return go != nullptr && go->IsActive();
    }

    template<void (Behaviour::*Method)()>
    void RunPassArray(BehaviourPassArray& active)
    {
        const uint64_t generation = GameObject::GetActiveStateGeneration();
        bool allActive = true;
        // Callbacks may remove entries (they are cleared) and, through an integration, append
        // and move the arrays: they are read again for every entry.
        for (size_t i = 0; i < active.entries.size(); ++i)
        {
            const BehaviourPassEntry* entries = active.entries.data();
            // The last entry fetches itself: no branch on the end.
            const size_t ahead = std::min(i + kFetchAhead, active.entries.size() - 1);
            // The first word is either the direct call's address word or the behaviour pointer
            // sharing its storage. With 20 entries, i = 15 fetches for entry 19, the last. A null
            // address does no harm, as a prefetch does not fault.
            const void* aheadAddress;
            std::memcpy(&aheadAddress, &entries[ahead].data, sizeof(aheadAddress));
            __builtin_prefetch(aheadAddress);
            const BehaviourPassEntry& entry = entries[i];
            // A slot whose node left has both pointers null and matches neither branch.
            if (BehaviourDirectCall call = entry.directCall)
            {
                // The current generation is read for each entry, so a change made by an earlier
                // callback makes the rest of this pass check its objects.
                if (__builtin_expect(GameObject::GetActiveStateGeneration() != active.activeCheckedGeneration, 0) &&
                    !IsOnActiveGameObject(active.nodes[i]))
                {
                    allActive = false;
                    continue;
                }
                if (void* error = call(&entry.data); __builtin_expect(error != nullptr, 0))
                {
                    // The call may have moved the arrays, so the slot is found again by index.
                    const BehaviourDirectCallColdData cold = active.cold[i];
                    cold.report(error, cold);
                }
            }
            else if (Behaviour* behaviour = entry.behaviour)
                (behaviour->*Method)();
        }
        // A generation that moved during the pass says nothing sure about entries checked earlier.
        // If it went from 7 to 8, nothing is stored and the next pass checks again.
        if (allActive && generation == GameObject::GetActiveStateGeneration())
            active.activeCheckedGeneration = generation;
    }
}

template<void (Behaviour::*Method)()>
void BaseBehaviourManager::CommonUpdate()
{
    // Temporary memory scripts take during the pass is freed when it ends.
    ManagedTempMemScope tempMemory;
    // Integration comes before the pass is counted: an outermost pass then sees a count of zero
    // and can close up holes, while a pass nested in a callback leaves them alone.
    IntegrateLists();
    RunningPass pass(m_RunningPasses);
    // A callback may add a key here: map insertion keeps the iterator valid, and the new key's
    // active array is empty until an integration.
    for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it)
        RunPassArray<Method>(it->second.active);
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}
void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}
void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

BehaviourManager& GetBehaviourManager()
{
    return *g_BehaviourManager;
}
FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *g_FixedBehaviourManager;
}
LateBehaviourManager& GetLateBehaviourManager()
{
    return *g_LateBehaviourManager;
}

// Gives all three words or none. They point into the managers, so a holder must fetch them again
// once the managers' generation has moved.
BehaviourManagerWorkWords GetBehaviourManagerWorkWords()
{
    if (!g_BehaviourManager || !g_FixedBehaviourManager || !g_LateBehaviourManager)
        return {nullptr, nullptr, nullptr};
    return {g_BehaviourManager->GetHasWorkWord(), g_FixedBehaviourManager->GetHasWorkWord(),
        g_LateBehaviourManager->GetHasWorkWord()};
}

uint32_t BaseBehaviourManager::s_ManagersGeneration = 0;

void CreateBehaviourManagers()
{
    // Moves on even when all three already exist, in which case they are kept.
    ++BaseBehaviourManager::s_ManagersGeneration;
    if (!g_BehaviourManager)
        g_BehaviourManager = new BehaviourManager;
    if (!g_FixedBehaviourManager)
        g_FixedBehaviourManager = new FixedBehaviourManager;
    if (!g_LateBehaviourManager)
        g_LateBehaviourManager = new LateBehaviourManager;
}

void DestroyBehaviourManagers()
{
    ++BaseBehaviourManager::s_ManagersGeneration;
    delete g_BehaviourManager;
    delete g_FixedBehaviourManager;
    delete g_LateBehaviourManager;
    g_BehaviourManager = nullptr;
    g_FixedBehaviourManager = nullptr;
    g_LateBehaviourManager = nullptr;
}

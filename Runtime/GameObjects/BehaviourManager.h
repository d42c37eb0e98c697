// The behaviour update managers: ordered lists of behaviours called once per pass of the player
// loop, in ascending execution order, with joins and leaves allowed during a pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Utilities/dynamic_array.h"

class Behaviour;

struct BehaviourListLink
{
    BehaviourListLink* prev = nullptr;
    BehaviourListLink* next = nullptr;
};

struct BehaviourListNode;
struct BehaviourPassArray;

// What a node's direct call reads, kept in the manager's array so that a pass reads it in order
// instead of from the behaviour. Laid out by the owner of the call; its first word is an address
// the call reads (null for none), fetched ahead by a pass (only a hint).
struct BehaviourDirectCallData
{
    alignas(void*) unsigned char payload[3 * sizeof(void*)];
};

// A call that a pass makes instead of the behaviour's virtual method, given the address of its
// data (which it reads before the behaviour can run anything that moves it), while the
// behaviour's game object is active in the hierarchy. The behaviour may die in it. It returns
// null, or an error that the pass hands to the report function of the entry's cold data.
typedef void* (*BehaviourDirectCall)(const void* data);

struct BehaviourDirectCallColdData;
typedef void (*BehaviourDirectCallReport)(void* error, const BehaviourDirectCallColdData& cold);

// What a direct call needs only off its usual path (to report an error), kept apart. It stays
// until the next pass, also when the behaviour dies in its call.
struct BehaviourDirectCallColdData
{
    BehaviourDirectCallReport report;
    alignas(void*) unsigned char payload[sizeof(void*)];
};

// All a pass reads of a behaviour: half a cache line.
struct BehaviourPassEntry
{
    // Null: the pass calls the behaviour's method.
    BehaviourDirectCall directCall;
    union
    {
        // Without a direct call; null once the node left.
        Behaviour* behaviour;
        BehaviourDirectCallData data;
    };
};

// The behaviours of one execution-order key of a manager, in call order.
struct BehaviourPassArray
{
    explicit BehaviourPassArray(MemLabelId label) : entries(label), cold(label), nodes(label) {}

    dynamic_array<BehaviourPassEntry, 32> entries;
    dynamic_array<BehaviourDirectCallColdData> cold;
    // The node of each entry; null once it left (its slot is dropped when no pass runs).
    dynamic_array<BehaviourListNode*> nodes;
    // Slots whose node left.
    size_t holes = 0;
    // The game objects' active-state generation under which a pass found the game object of
    // every direct call active; while it holds, a pass does not look at them.
    uint64_t activeCheckedGeneration = ~uint64_t(0);
};

// Embedded in a behaviour, one per manager it may join. A node is in a manager's array or in a
// linked list (`prev` not null), never both.
struct BehaviourListNode : BehaviourListLink
{
    Behaviour* behaviour = nullptr;
    BehaviourPassArray* array = nullptr;
    uint32_t index = 0;

    BehaviourListNode() = default;
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;
    // A node never outlives its place in a list.
    ~BehaviourListNode() { RemoveFromList(); }

    bool IsInList() const { return prev != nullptr || array != nullptr; }
    // Safe at any time, also during a pass.
    void RemoveFromList()
    {
        if (array)
        {
            array->entries[index].directCall = nullptr;
            array->entries[index].behaviour = nullptr;
            array->nodes[index] = nullptr;
            ++array->holes;
            array = nullptr;
            return;
        }
        if (!prev)
            return;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }

    // Set by the owner once the per-frame call needs no checks but the game object's active
    // state (which the pass makes), just after finding it active; cleared whenever what the other
    // checks read changes. Only a node in a manager has one, and it loses it on leaving.
    void SetDirectCall(BehaviourDirectCall call, const BehaviourDirectCallData& data,
        const BehaviourDirectCallColdData& cold)
    {
        if (!array)
            return;
        BehaviourPassEntry& entry = array->entries[index];
        entry.data = data;
        entry.directCall = call;
        array->cold[index] = cold;
    }
    void ClearDirectCall()
    {
        if (!array)
            return;
        BehaviourPassEntry& entry = array->entries[index];
        entry.directCall = nullptr;
        entry.behaviour = behaviour;
    }
    bool HasDirectCall() const { return array != nullptr && array->entries[index].directCall != nullptr; }
};

// Walks a list while callbacks unlink or add nodes: every node is moved out first and moved back
// to the list's tail just before it is returned.
class BehaviourListIterator
{
public:
    explicit BehaviourListIterator(BehaviourListLink& list);
    ~BehaviourListIterator();
    BehaviourListIterator(const BehaviourListIterator&) = delete;
    BehaviourListIterator& operator=(const BehaviourListIterator&) = delete;

    BehaviourListNode* GetNext();
    BehaviourListNode* GetCurrent() const { return m_Current; }

private:
    BehaviourListLink m_Local;
    BehaviourListLink& m_List;
    BehaviourListNode* m_Current;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Appends the node to the pending list of its execution-order key (unlinking it first).
    void AddBehaviour(BehaviourListNode& node, int32_t key);
    // Moves every pending list, in order, to the tail of its active list.
    void IntegrateLists();

    size_t GetKeyCount() const { return m_Lists.size(); }
    // True once a behaviour joined (an execution-order key stays once made): a pass before that
    // finds nothing to call.
    const bool* GetHasWorkWord() const { return &m_HasLists; }
    // Moves on each time the three managers are made or freed (their words change only then).
    static uint32_t GetManagersGeneration() { return s_ManagersGeneration; }

protected:
    struct Lists
    {
        Lists();
        BehaviourPassArray active;
        // Joins wait here until the next integration.
        BehaviourPassArray pending;
    };
    typedef std::map<int32_t, Lists> ListMap;

    // One pass: integrate, then call `Method` (or the node's direct call) on every active
    // behaviour, keys ascending. Joins during the pass wait in the pending lists.
    template<void (Behaviour::*Method)()>
    void CommonUpdate();

    ListMap m_Lists;
    bool m_HasLists = false;
    // Passes of this manager running (nested ones included): slots are compacted only when none.
    int m_RunningPasses = 0;

private:
    friend void CreateBehaviourManagers();
    friend void DestroyBehaviourManagers();
    static uint32_t s_ManagersGeneration;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();

// The three managers' "has work" words; null while the managers are not made.
struct BehaviourManagerWorkWords
{
    const bool* update;
    const bool* fixedUpdate;
    const bool* lateUpdate;
};
BehaviourManagerWorkWords GetBehaviourManagerWorkWords();

// Class start-up and clean-up of the three managers (run by the behaviour class's callbacks).
void CreateBehaviourManagers();
void DestroyBehaviourManagers();

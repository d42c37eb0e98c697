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

// The next link of a manager pass in progress. Unlinking that node moves the cursor past it, so
// callbacks may remove any behaviour while the pass reads the list without rewriting it.
struct BehaviourListCursor
{
    BehaviourListLink* next;
    BehaviourListCursor* outer;
};

// The innermost running pass (main thread only).
extern BehaviourListCursor* g_BehaviourListCursors;
// Bumped whenever a node joins or leaves a list (main thread only).
extern uint64_t g_BehaviourListVersion;

struct BehaviourListNode;
// A call that a pass makes instead of the behaviour's virtual method.
typedef void (*BehaviourDirectCall)(BehaviourListNode& node);

// Embedded in a behaviour, one per manager it may join. Linked when `prev` is not null.
struct BehaviourListNode : BehaviourListLink
{
    Behaviour* behaviour = nullptr;
    // Set by the owner once the per-frame call needs no other checks, and cleared whenever what
    // those checks read changes. A node is linked without one.
    BehaviourDirectCall directCall = nullptr;
    // Memory the direct call reads besides the node, fetched ahead by a pass; only a hint.
    const void* hotData[2] = {nullptr, nullptr};

    BehaviourListNode() = default;
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;
    // A node never outlives its place in a list.
    ~BehaviourListNode() { RemoveFromList(); }

    bool IsInList() const { return prev != nullptr; }
    // Safe at any time, also during a pass.
    void RemoveFromList()
    {
        if (!prev)
            return;
        for (BehaviourListCursor* cursor = g_BehaviourListCursors; cursor != nullptr; cursor = cursor->outer)
            if (cursor->next == this)
                cursor->next = next;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
        directCall = nullptr;
        ++g_BehaviourListVersion;
    }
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

protected:
    struct Lists
    {
        BehaviourListLink* active;
        BehaviourListLink* pending;
        // The active list's nodes in order as of list version `aheadVersion`, so that a pass can
        // fetch nodes far ahead instead of waiting on each next pointer.
        dynamic_array<BehaviourListNode*>* ahead;
        uint64_t aheadVersion;
    };
    typedef std::map<int32_t, Lists> ListMap;

    // One pass: integrate, then call `Method` (or the node's direct call) on every active
    // behaviour, keys ascending. Joins during the pass wait in the pending lists.
    template<void (Behaviour::*Method)()>
    void CommonUpdate();

    ListMap m_Lists;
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

// Class start-up and clean-up of the three managers (run by the behaviour class's callbacks).
void CreateBehaviourManagers();
void DestroyBehaviourManagers();

#include "Runtime/GameObjects/BehaviourManager.h"

#include "Runtime/GameObjects/Behaviour.h"

BehaviourListCursor* g_BehaviourListCursors = nullptr;

namespace
{
    BehaviourManager* g_BehaviourManager = nullptr;
    FixedBehaviourManager* g_FixedBehaviourManager = nullptr;
    LateBehaviourManager* g_LateBehaviourManager = nullptr;

    BehaviourListLink* NewSentinel()
    {
        BehaviourListLink* sentinel = new BehaviourListLink;
        sentinel->prev = sentinel;
        sentinel->next = sentinel;
        return sentinel;
    }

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

    // Registers a pass's cursor for its duration, also when a callback throws.
    struct BehaviourPassCursor
    {
        BehaviourListCursor cursor{nullptr, g_BehaviourListCursors};
        BehaviourPassCursor() { g_BehaviourListCursors = &cursor; }
        ~BehaviourPassCursor() { g_BehaviourListCursors = cursor.outer; }
        BehaviourPassCursor(const BehaviourPassCursor&) = delete;
        BehaviourPassCursor& operator=(const BehaviourPassCursor&) = delete;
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

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Lists)
    {
        delete entry.second.active;
        delete entry.second.pending;
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t key)
{
    auto it = m_Lists.find(key);
    if (it == m_Lists.end())
        it = m_Lists.emplace(key, Lists{NewSentinel(), NewSentinel()}).first;
    node.RemoveFromList();
    AppendAtTail(*it->second.pending, node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        SpliceAtTail(*entry.second.active, *entry.second.pending);
}

template<void (Behaviour::*Method)()>
void BaseBehaviourManager::CommonUpdate()
{
    IntegrateLists();
    BehaviourPassCursor pass;
    BehaviourListCursor& cursor = pass.cursor;
    for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListLink* const list = it->second.active;
        for (BehaviourListLink* link = list->next; link != list; link = cursor.next)
        {
            cursor.next = link->next;
            BehaviourListNode* node = static_cast<BehaviourListNode*>(link);
            if (BehaviourDirectCall call = node->directCall)
                call(*node);
            else
                (node->behaviour->*Method)();
        }
    }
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

void CreateBehaviourManagers()
{
    if (!g_BehaviourManager)
        g_BehaviourManager = new BehaviourManager;
    if (!g_FixedBehaviourManager)
        g_FixedBehaviourManager = new FixedBehaviourManager;
    if (!g_LateBehaviourManager)
        g_LateBehaviourManager = new LateBehaviourManager;
}

void DestroyBehaviourManagers()
{
    delete g_BehaviourManager;
    delete g_FixedBehaviourManager;
    delete g_LateBehaviourManager;
    g_BehaviourManager = nullptr;
    g_FixedBehaviourManager = nullptr;
    g_LateBehaviourManager = nullptr;
}

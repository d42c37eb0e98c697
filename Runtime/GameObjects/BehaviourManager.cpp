#include "Runtime/GameObjects/BehaviourManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameObjects/Behaviour.h"

BehaviourListCursor* g_BehaviourListCursors = nullptr;
uint64_t g_BehaviourListVersion = 0;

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

    // How many nodes ahead a pass fetches: enough calls to cover a miss to main memory.
    const size_t kFetchAhead = 16;

    void AppendAtTail(BehaviourListLink& list, BehaviourListLink& node)
    {
        ++g_BehaviourListVersion;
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
        ++g_BehaviourListVersion;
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
        LUDEX_DELETE(entry.second.ahead, kMemBaseObject);
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t key)
{
    auto it = m_Lists.find(key);
    if (it == m_Lists.end())
        it = m_Lists
                 .emplace(key,
                     Lists{NewSentinel(), NewSentinel(),
                         LUDEX_NEW(dynamic_array<BehaviourListNode*>, kMemBaseObject)(kMemBaseObject),
                         g_BehaviourListVersion - 1})
                 .first;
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
        dynamic_array<BehaviourListNode*>& ahead = *it->second.ahead;
        const uint64_t version = g_BehaviourListVersion;
        // Known order: fetch ahead while nothing joins or leaves. Unknown: record it on the way.
        const bool known = it->second.aheadVersion == version;
        if (!known)
            ahead.resize_uninitialized(0);
        size_t index = 0;
        for (BehaviourListLink* link = list->next; link != list; link = cursor.next, ++index)
        {
            cursor.next = link->next;
            BehaviourListNode* node = static_cast<BehaviourListNode*>(link);
            if (!known)
                ahead.push_back(node);
            else if (g_BehaviourListVersion == version)
            {
                // Every recorded node is still linked: the one half-way ahead was fetched
                // already, so its hints are read without a wait.
                if (index + kFetchAhead < ahead.size())
                {
                    const BehaviourListNode* far = ahead[index + kFetchAhead];
                    __builtin_prefetch(far);
                    __builtin_prefetch(&far->hotData[1]);
                }
                if (index + kFetchAhead / 2 < ahead.size())
                {
                    const BehaviourListNode* half = ahead[index + kFetchAhead / 2];
                    __builtin_prefetch(half->hotData[0]);
                    __builtin_prefetch(half->hotData[1]);
                }
            }
            if (BehaviourDirectCall call = node->directCall)
                call(*node);
            else
                (node->behaviour->*Method)();
        }
        // A list that did not change while it ran keeps its recorded order.
        if (!known && g_BehaviourListVersion == version)
            it->second.aheadVersion = version;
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

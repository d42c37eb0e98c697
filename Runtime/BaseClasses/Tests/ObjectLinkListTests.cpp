// Two-way object links: both ends stay consistent through removals, moves and clears, and a
// message walk survives receivers that unlink entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"

using namespace ObjectModelTests;

namespace
{
    // Every link is recorded at both ends.
    void ExpectConsistent(const ObjectLinkList& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            const ObjectLinkList::Entry& e = list[i];
            if (e.backIndex == -1)
            {
                const ObjectLinkNode* node = static_cast<const ObjectLinkNode*>(e.peer);
                EXPECT_EQ(&list, node->GetList());
                EXPECT_EQ(int32_t(i), node->GetIndex());
            }
            else
            {
                const ObjectLinkList* peer = static_cast<const ObjectLinkList*>(e.peer);
                ASSERT_LT(size_t(e.backIndex), peer->size());
                EXPECT_EQ(&list, (*peer)[e.backIndex].peer);
                EXPECT_EQ(int32_t(i), (*peer)[e.backIndex].backIndex);
            }
        }
    }

    Object* const kOwnerA = reinterpret_cast<Object*>(uintptr_t(0x10));
}

TEST(ObjectLinkList, NodesMoveBetweenListsAndRemovalFillsTheGapWithTheLast)
{
    ObjectLinkList first(kOwnerA), second(kOwnerA);
    ObjectLinkNode a(nullptr), b(nullptr), c(nullptr);
    first.AddNode(a);
    first.AddNode(b);
    first.AddNode(c);
    // Adding again to its own list moves the node to the end.
    first.AddNode(a);
    ASSERT_EQ(3u, first.size());
    EXPECT_EQ(&c, first[0].peer);
    EXPECT_EQ(&a, first[2].peer);
    ExpectConsistent(first);

    // Into another list: the old one loses the entry, its last entry fills the gap.
    second.AddNode(c);
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ(&a, first[0].peer);
    EXPECT_EQ(&b, first[1].peer);
    EXPECT_EQ(&second, c.GetList());
    EXPECT_EQ(0, c.GetIndex());
    ExpectConsistent(first);
    ExpectConsistent(second);

    // At the last position only shortens the list.
    b.Unlink();
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(&a, first[0].peer);
    EXPECT_EQ(0, a.GetIndex());
    EXPECT_EQ(nullptr, b.GetList());
    EXPECT_EQ(-1, b.GetIndex());
    b.Unlink();  // unlinked: left alone
    EXPECT_EQ(1u, first.size());
}

TEST(ObjectLinkList, ClearRemovesTheBackEntriesOfEveryLinkedList)
{
    ObjectLinkList a(kOwnerA), b(kOwnerA), c(kOwnerA);
    ObjectLinkNode node(nullptr);
    a.Clear();
    EXPECT_EQ(0u, a.size());

    a.AddList(b);
    a.AddNode(node);
    a.AddList(b);  // no test for an existing link: two links
    c.AddList(b);
    a.AddList(c);
    ASSERT_EQ(3u, b.size());
    ExpectConsistent(a);
    ExpectConsistent(b);
    ExpectConsistent(c);

    a.Reserve(16);
    EXPECT_EQ(16u, a.capacity());
    a.Reserve(2);
    EXPECT_EQ(16u, a.capacity());

    a.Clear();
    EXPECT_EQ(0u, a.size());
    EXPECT_EQ(0u, a.capacity());
    EXPECT_EQ(nullptr, node.GetList());
    // Both back entries in b went; c's link to b stays.
    ASSERT_EQ(1u, b.size());
    EXPECT_EQ(&c, b[0].peer);
    ASSERT_EQ(1u, c.size());
    EXPECT_EQ(&b, c[0].peer);
    ExpectConsistent(b);
    ExpectConsistent(c);
}

TEST(ObjectLinkList, DestroyingEitherEndDropsTheLink)
{
    ObjectLinkList a(kOwnerA);
    {
        ObjectLinkList b(kOwnerA);
        ObjectLinkNode node(nullptr);
        a.AddList(b);
        a.AddNode(node);
    }
    EXPECT_EQ(0u, a.size());
    ObjectLinkNode kept(nullptr);
    {
        ObjectLinkList holder(kOwnerA);
        holder.AddNode(kept);
    }
    EXPECT_EQ(nullptr, kept.GetList());
}

namespace
{
    struct LinkWalk
    {
        std::vector<ObjectLinkNode*> nodes;
        ObjectLinkList* list = nullptr;
        std::string seen;
        // What the receiver at that position does: 'u' unlinks the first two nodes, 'c' clears.
        std::string actions;
    };
    LinkWalk* g_Walk = nullptr;

    void RecordDelivery(void* receiver, int32_t, MessageArgument&)
    {
        LinkWalk& w = *g_Walk;
        for (size_t i = 0; i < w.nodes.size(); ++i)
        {
            if (w.nodes[i]->GetOwner() != receiver)
                continue;
            w.seen += char('0' + i);
            const char action = i < w.actions.size() ? w.actions[i] : '.';
            if (action == 'u')
            {
                w.nodes[0]->Unlink();
                w.nodes[1]->Unlink();
            }
            else if (action == 'c')
                w.list->Clear();
        }
    }
}

TEST(ObjectLinkList, MessagesGoLastFirstAndReceiversMayUnlinkOrClear)
{
    EnsureObjectModelStarted();
    MessageIdentifier ping{"Ping", 0};
    MessageIdentifierArray registry{kMemTempAlloc};
    registry.push_back(&ping);
    MessageHandler handler;
    handler.BeginRegistration(TypeOf<Object>(), &registry);
    handler.RegisterMessageCallback(TypeOf<TestShape>(), ping, RecordDelivery, nullptr);
    handler.Initialize();

    // Receivers 0..4 are shapes; a loner's class has no handler and is skipped.
    std::vector<Object*> owners;
    for (int i = 0; i < 5; ++i)
        owners.push_back(NewTestObject<TestCircle>());
    owners.push_back(NewTestObject<TestLoner>());

    struct Case
    {
        const char* actions;
        const char* expected;
    };
    const Case cases[] = {
        {"", "43210"},
        // Receiver 3 unlinks 0 and 1: the loner fills slot 0 and receiver 4 slot 1, where the walk
        // reaches it again.
        {"...u", "4324"},
        // Receiver 4 clears the list: the walk ends after it.
        {"....c", "4"},
    };
    for (const Case& c : cases)
    {
        ObjectLinkList list(nullptr);
        std::vector<ObjectLinkNode*> nodes;
        for (Object* owner : owners)
            nodes.push_back(new ObjectLinkNode(owner));
        for (ObjectLinkNode* node : nodes)
            list.AddNode(*node);
        LinkWalk walk{nodes, &list, "", c.actions};
        g_Walk = &walk;
        MessageArgument none;
        list.SendMessage(ping, none, &handler);
        EXPECT_EQ(c.expected, walk.seen) << c.actions;
        ExpectConsistent(list);
        g_Walk = nullptr;
        list.Clear();
        for (ObjectLinkNode* node : nodes)
            delete node;
    }
    for (Object* owner : owners)
        Object::DestroyObject(owner);
    handler.Cleanup();
}

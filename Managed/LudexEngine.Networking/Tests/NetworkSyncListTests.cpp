// Synchronised lists: each server change goes to the ready observers as one message, clients apply
// received changes and call back, and whole lists are written and read with a 16-bit count.
#include <cmath>

#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        class NetworkSyncListTest : public NetworkServerTest
        {
        protected:
            void SetUp() override
            {
                NetworkServerTest::SetUp();
                ListBehaviour::s_Changes.clear();
            }
            void TearDown() override
            {
                NetworkBehaviour::s_Invokers = nullptr;
                NetworkServerTest::TearDown();
            }
            // The body of a change of object 1: packed fields, then the item's bytes.
            static Bytes Change(int32_t hash, uint32_t operation, uint32_t index, const Bytes& item)
            {
                Bytes body = Packed({1, uint32_t(hash), operation, index});
                body.insert(body.end(), item.begin(), item.end());
                return body;
            }
            static std::vector<Bytes> Bodies(const std::vector<SentFrame>& frames)
            {
                std::vector<Bytes> bodies;
                for (const SentFrame& frame : frames)
                {
                    EXPECT_EQ(int16_t(NetworkMessageType::SyncList), frame.type);
                    bodies.push_back(frame.body);
                }
                return bodies;
            }
        };
    }

    TEST_F(NetworkSyncListTest, TheConcreteListsDeriveFromTheirTypedBase)
    {
        ostrel::Class* base = ostrel::ClassOf<SyncList<int32_t>>();
        ASSERT_NE(nullptr, base);
        EXPECT_TRUE(ostrel_api_class_is_subclass_of(ostrel::ClassOf<SyncListInt>(), base, false));
        EXPECT_FALSE(ostrel_api_class_is_subclass_of(ostrel::ClassOf<SyncListUInt>(), base, false));
        EXPECT_TRUE(ostrel_api_class_is_subclass_of(ostrel::ClassOf<SyncListUInt>(),
            ostrel::ClassOf<SyncList<uint32_t>>(), false));
    }

    TEST_F(NetworkSyncListTest, EachServerChangeReachesTheReadyObserversOnce)
    {
        Connect({1, 2});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({});
        ListBehaviour* lists = AddListBehaviour(object.gameObject);
        NetworkServer::SpawnOnNetwork(object.gameObject);
        TakeFrames(1);
        SyncListInt* scores = lists->m_Scores;

        scores->Add(5);
        scores->Add(-1);
        scores->Insert(0, 7);
        scores->set_Item(0, 7);  // equal: stored, not sent
        scores->set_Item(0, 8);
        EXPECT_FALSE(scores->Remove(99));
        EXPECT_TRUE(scores->Remove(5));
        scores->Dirty(1);
        scores->RemoveAt(0);
        scores->Clear();
        const Bytes none = Packed({0});
        EXPECT_EQ(
            (std::vector<Bytes>{Change(0x31, 0, 0, Packed({5})), Change(0x31, 0, 1, Packed({0xFFFFFFFFu})),
                Change(0x31, 2, 0, Packed({7})), Change(0x31, 5, 0, Packed({8})), Change(0x31, 3, 0, Packed({5})),
                Change(0x31, 6, 1, Packed({0xFFFFFFFFu})), Change(0x31, 4, 0, none), Change(0x31, 1, 0, none)}),
            Bodies(TakeFrames(1)));
        EXPECT_EQ(0, scores->get_Count());
        EXPECT_TRUE(TakeFrames(2).empty());
        // A pure server calls no callback.
        EXPECT_TRUE(ListBehaviour::s_Changes.empty());

        // Text lists send a none as the empty text, also as the item of a clear; float lists hold
        // not-a-number equal to itself.
        lists->m_Names->Add(nullptr);
        lists->m_Names->Clear();
        lists->m_Ratios->Add(NAN);
        lists->m_Ratios->set_Item(0, NAN);
        lists->m_Ratios->set_Item(0, -0.0f);
        const Bytes empty = {0x00, 0x00};
        const std::vector<Bytes> bodies = Bodies(TakeFrames(1));
        ASSERT_EQ(4u, bodies.size());
        EXPECT_EQ(Change(0x32, 0, 0, empty), bodies[0]);
        EXPECT_EQ(Change(0x32, 1, 0, empty), bodies[1]);
        EXPECT_EQ(Change(0x33, 5, 0, {0, 0, 0, 0x80}), bodies[3]);

        // Out of range: an error, nothing changed or sent.
        EXPECT_THROW(scores->Insert(2, 1), ostrel::ManagedException);
        EXPECT_THROW(scores->RemoveAt(0), ostrel::ManagedException);
        EXPECT_THROW(scores->Dirty(0), ostrel::ManagedException);
        EXPECT_TRUE(TakeFrames(1).empty());

        // On a host the callback follows each send.
        object.identity->m_IsClient = true;
        scores->Add(3);
        EXPECT_EQ((std::vector<std::string>{"0 0"}), ListBehaviour::s_Changes);
    }

    TEST_F(NetworkSyncListTest, ListsWithoutAServerChangeLocallyOnly)
    {
        // Unbound: an error line, the change kept.
        SyncListBool* flags = ostrel::New<SyncListBool>();
        flags->Add(true);
        EXPECT_EQ(1, flags->get_Count());
        EXPECT_EQ(1u, LinesContaining("error:"));
        // On a client (an identity that is not the server's): silent.
        ServerObject object = MakeObject({});
        ListBehaviour* lists = AddListBehaviour(object.gameObject);
        lists->m_Scores->Add(4);
        EXPECT_EQ(1, lists->m_Scores->get_Count());
        EXPECT_EQ(1u, LinesContaining("error:"));
        EXPECT_TRUE(TakeFrames(1).empty());
    }

    TEST_F(NetworkSyncListTest, ReceivedChangesApplyAndCallBack)
    {
        ServerObject object = MakeObject({});
        ListBehaviour* lists = AddListBehaviour(object.gameObject);
        SyncListInt* scores = lists->m_Scores;
        struct Case
        {
            Bytes change;  // operation, index, item
            std::vector<int32_t> after;
        };
        const Case cases[] = {
            {{0, 0, 4}, {4}},
            {{0, 1, 6}, {4, 6}},
            {{2, 0, 9}, {9, 4, 6}},
            {{5, 2, 1}, {9, 4, 1}},
            {{3, 0, 4}, {9, 1}},
            {{3, 0, 77}, {9, 1}},
            {{6, 0, 2}, {2, 1}},
            {{4, 1, 0}, {2}},
            {{7, 0, 5}, {2}},  // no such operation: unchanged, still called back
            {{1, 0, 0}, {}},
        };
        for (const Case& c : cases)
        {
            scores->HandleChange(ReaderOver(c.change));
            std::vector<int32_t> items;
            for (int32_t i = 0; i < scores->get_Count(); ++i)
                items.push_back(scores->get_Item(i));
            EXPECT_EQ(c.after, items) << Hex(c.change);
        }
        EXPECT_EQ((std::vector<std::string>{"0 0", "0 1", "2 0", "5 2", "3 0", "3 0", "6 0", "4 1", "7 0", "1 0"}),
            ListBehaviour::s_Changes);
        // An index outside the list raises; nothing is applied or called back.
        ListBehaviour::s_Changes.clear();
        for (const Bytes& change : {Bytes{2, 1, 3}, Bytes{4, 0, 0}, Bytes{5, 0x7F, 1}})
            EXPECT_THROW(scores->HandleChange(ReaderOver(change)), ostrel::ManagedException) << Hex(change);
        EXPECT_EQ(0, scores->get_Count());
        EXPECT_TRUE(ListBehaviour::s_Changes.empty());
    }

    TEST_F(NetworkSyncListTest, WholeListsCarryASixteenBitCount)
    {
        NetworkWriter* writer = NewWriter();
        SyncListBool::WriteList(writer, ostrel::New<SyncListBool>());
        EXPECT_EQ((Bytes{0x00, 0x00}), Written(writer));
        SyncListBool* flags = ostrel::New<SyncListBool>();
        flags->AddInternal(true);
        flags->AddInternal(false);
        writer = NewWriter();
        SyncListBool::WriteList(writer, flags);
        EXPECT_EQ((Bytes{0x02, 0x00, 0x01, 0x00}), Written(writer));

        // Read into an existing list: its old content goes; a none text comes back empty; a bool
        // is true only for the byte 1.
        SyncListString* names = ostrel::New<SyncListString>();
        names->AddInternal(ostrel::NewString("old"));
        names->AddInternal(nullptr);
        writer = NewWriter();
        SyncListString::WriteList(writer, names);
        SyncListString* read = ostrel::New<SyncListString>();
        read->AddInternal(ostrel::NewString("stale"));
        SyncListString::ReadReference(ReaderOver(Written(writer)), read);
        ASSERT_EQ(2, read->get_Count());
        EXPECT_EQ("old", Utf8(read->get_Item(0)));
        EXPECT_EQ("", Utf8(read->get_Item(1)));
        SyncListBool::ReadReference(ReaderOver({0x02, 0x00, 0x02, 0x01}), flags);
        EXPECT_FALSE(flags->get_Item(0));
        EXPECT_TRUE(flags->get_Item(1));

        SyncListUInt* many = ostrel::New<SyncListUInt>();
        for (int32_t i = 0; i < 65536; ++i)
            many->AddInternal(uint32_t(i));
        writer = NewWriter();
        EXPECT_THROW(SyncListUInt::WriteList(writer, many), ostrel::ManagedException);
        EXPECT_TRUE(Written(writer).empty());
    }

    // An unbound list changes locally (with its error line), so the walk sees every change.
    TEST_F(NetworkSyncListTest, AWalkSeesTheItemsInOrderAndStopsAtAChange)
    {
        SyncListInt* scores = ostrel::New<SyncListInt>();
        auto empty = scores->GetEnumerator();
        EXPECT_FALSE(empty.MoveNext());
        for (int32_t score : {5, -1, 9})
            scores->AddInternal(score);
        std::vector<int32_t> seen;
        auto walk = scores->GetEnumerator();
        while (walk.MoveNext())
            seen.push_back(walk.get_Current());
        EXPECT_EQ((std::vector<int32_t>{5, -1, 9}), seen);
        EXPECT_FALSE(walk.MoveNext());

        auto changed = scores->GetEnumerator();
        ASSERT_TRUE(changed.MoveNext());
        scores->set_Item(0, 6);
        EXPECT_THROW(changed.MoveNext(), ostrel::ManagedException);
    }
}

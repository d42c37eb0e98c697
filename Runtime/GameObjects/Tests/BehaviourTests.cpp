#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"

namespace BehaviourTests
{
    std::vector<std::string> g_Calls;

    // Joins the update and late managers under its execution-order key.
    class TestBehaviour : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(TestBehaviour, Behaviour)
    public:
        TestBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
        {
            updateNode.behaviour = this;
            lateNode.behaviour = this;
            fixedNode.behaviour = this;
        }

        void AttachToManagers() override
        {
            ++attaches;
            GetBehaviourManager().AddBehaviour(updateNode, key);
            GetLateBehaviourManager().AddBehaviour(lateNode, key);
            GetFixedBehaviourManager().AddBehaviour(fixedNode, key);
        }
        void DetachFromManagers() override
        {
            ++detaches;
            if (keepNodesOnDetach)
                return;
            updateNode.RemoveFromList();
            lateNode.RemoveFromList();
            fixedNode.RemoveFromList();
        }
        void Update() override
        {
            g_Calls.push_back(label);
            if (onUpdate)
                onUpdate();
        }
        void LateUpdate() override { g_Calls.push_back("late " + label); }
        void FixedUpdate() override { g_Calls.push_back("fixed " + label); }

        BehaviourListNode updateNode, lateNode, fixedNode;
        int32_t key = 0;
        int attaches = 0;
        int detaches = 0;
        // Stays in the managers' lists when detached, as a behaviour may while it is being left.
        bool keepNodesOnDetach = false;
        std::string label;
        std::function<void()> onUpdate;
    };

    LUDEX_IMPLEMENT_CLASS(TestBehaviour, Behaviour, 930301, "")

    // A direct call whose data holds its behaviour; it fails while the behaviour's label says so.
    void* RecordDirectCall(const void* data)
    {
        TestBehaviour* b = *static_cast<TestBehaviour* const*>(data);
        g_Calls.push_back("direct " + b->label);
        return b->label == "failing" ? b : nullptr;
    }
    void ReportDirectCallError(void* error, const BehaviourDirectCallColdData& cold)
    {
        const char* context;
        std::memcpy(&context, cold.payload, sizeof(context));
        g_Calls.push_back(std::string("report ") + context + " " + static_cast<TestBehaviour*>(error)->label);
    }
    void SetRecordingDirectCall(TestBehaviour& b, const char* context)
    {
        BehaviourDirectCallData data{};
        TestBehaviour* self = &b;
        std::memcpy(data.payload, &self, sizeof(self));
        BehaviourDirectCallColdData cold{&ReportDirectCallError, {}};
        std::memcpy(cold.payload, &context, sizeof(context));
        b.updateNode.SetDirectCall(&RecordDirectCall, data, cold);
    }

    // The frame order of the player loop: fixed steps (only while the world plays), update, late.
    void RunFrame(int fixedSteps, bool worldPlaying)
    {
        if (worldPlaying)
            for (int i = 0; i < fixedSteps; ++i)
                GetFixedBehaviourManager().Update();
        GetBehaviourManager().Update();
        GetLateBehaviourManager().Update();
    }

    class BehaviourTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            ObjectModelTests::EnsureObjectModelStarted();
            CreateBehaviourManagers();
        }
        void SetUp() override { g_Calls.clear(); }
        void TearDown() override
        {
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            for (TestBehaviour* b : m_Loose)
                Object::DestroyObject(b);
        }

        TestBehaviour& Add(const char* label, int32_t key = 0, bool active = true)
        {
            GameObject& go = CreateGameObject(label, "Transform", nullptr);
            m_Objects.push_back(&go);
            if (!active)
                go.Deactivate(0);
            // The key must be known before the component awakes, as a script's order is.
            TestBehaviour* b = static_cast<TestBehaviour*>(Object::Produce(TypeOf<TestBehaviour>(),
                TypeOf<TestBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
            b->key = key;
            b->label = label;
            go.AddComponentInternal(b);
            return *b;
        }

        TestBehaviour& Loose()
        {
            TestBehaviour* b = ObjectModelTests::NewTestObject<TestBehaviour>();
            m_Loose.push_back(b);
            return *b;
        }

        std::vector<GameObject*> m_Objects;
        std::vector<TestBehaviour*> m_Loose;
    };
}

using namespace BehaviourTests;

TEST_F(BehaviourTest, EnablingAndActivityDecideMembership)
{
    // No game object: enabled but never attached.
    TestBehaviour& loose = Loose();
    loose.SetEnabled(false);
    loose.SetEnabled(true);
    EXPECT_TRUE(loose.GetEnabled());
    EXPECT_FALSE(loose.IsAddedToManagers());
    EXPECT_EQ(0, loose.attaches);

    // Enabled on an active object: attached when added; disabling detaches once.
    TestBehaviour& a = Add("a");
    EXPECT_TRUE(a.IsAddedToManagers());
    EXPECT_EQ(1, a.attaches);
    a.SetEnabled(false);
    a.SetEnabled(false);
    EXPECT_FALSE(a.IsAddedToManagers());
    EXPECT_EQ(1, a.detaches);
    a.SetEnabled(true);
    EXPECT_EQ(2, a.attaches);

    // Inactive object: enabling an enabled behaviour does nothing; activation attaches it.
    TestBehaviour& b = Add("b", 0, false);
    EXPECT_FALSE(b.IsAddedToManagers());
    b.SetEnabled(true);
    EXPECT_EQ(0, b.attaches);
    b.Deactivate(0);
    EXPECT_EQ(0, b.detaches);
    EXPECT_TRUE(b.GetEnabled());
    b.GetGameObject().Activate();
    EXPECT_TRUE(b.IsAddedToManagers());
    EXPECT_EQ(1, b.attaches);

    // Deactivating the object detaches without touching the enabled flag.
    b.GetGameObject().Deactivate(0);
    EXPECT_FALSE(b.IsAddedToManagers());
    EXPECT_TRUE(b.GetEnabled());
    EXPECT_EQ(1, b.detaches);

    // Disabled while inactive: activation leaves it detached.
    b.SetEnabled(false);
    b.GetGameObject().Activate();
    EXPECT_FALSE(b.IsAddedToManagers());
    EXPECT_EQ(1, b.attaches);
}

TEST_F(BehaviourTest, LoadedDisabledBehaviourStaysDetachedAndTheFieldRoundTrips)
{
    TestBehaviour& source = Add("source");
    source.SetEnabled(false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(sink);
    source.VirtualTransfer(write);
    write.GetCachedWriter().CompleteWriting();
    ASSERT_EQ(16u, bytes.size());  // game object reference (12 bytes), then the flag padded to 4
    EXPECT_EQ(0, bytes[12]);

    TestBehaviour& target = Add("target");
    GameObject* const targetOwner = target.GetGameObjectPtr();
    const int attachesBefore = target.attaches;
    // The source outlives the reader that reads through it.
    MemoryCacheReader byteSource(bytes);
    StreamedReadTransfer read(0, kMemBaseObject);
    read.GetCachedReader().InitRead(byteSource, 0, bytes.size());
    target.VirtualTransfer(read);
    // A load writes the field without enabling or disabling; awake brings membership in line.
    EXPECT_FALSE(target.GetEnabled());
    EXPECT_TRUE(target.IsAddedToManagers());
    target.AwakeFromLoad(0);
    EXPECT_FALSE(target.IsAddedToManagers());
    EXPECT_EQ(attachesBefore, target.attaches);

    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(&target, 0, tree));
    bool found = false;
    for (const TypeTreeNode& node : tree.data->nodes)
        if (std::string(tree.GetString(node.nameStrOffset)) == "m_Enabled")
        {
            found = true;
            EXPECT_EQ(std::string("UInt8"), tree.GetString(node.typeStrOffset));
            EXPECT_EQ(1, node.byteSize);
            EXPECT_EQ(0x101u, node.metaFlags & 0x101u);
            EXPECT_NE(0u, node.metaFlags & TransferMetaFlags::AlignAfter);
        }
    EXPECT_TRUE(found);
    // The bytes named the source's game object: the target gets its own back, so each hierarchy
    // is torn down with its own components.
    target.SetGameObjectInternal(targetOwner);
}

TEST_F(BehaviourTest, PassesRunInKeyOrderThenJoinOrder)
{
    Add("zero-first", 0);
    Add("minus", -10);
    Add("zero-second", 0);
    RunFrame(2, true);
    const std::vector<std::string> expected = {"fixed minus", "fixed zero-first", "fixed zero-second", "fixed minus",
        "fixed zero-first", "fixed zero-second", "minus", "zero-first", "zero-second", "late minus", "late zero-first",
        "late zero-second"};
    EXPECT_EQ(expected, g_Calls);

    // No fixed pass runs in a frame in which the world is not playing.
    g_Calls.clear();
    RunFrame(3, false);
    EXPECT_EQ((std::vector<std::string>{"minus", "zero-first", "zero-second", "late minus", "late zero-first",
                  "late zero-second"}),
        g_Calls);
}

TEST_F(BehaviourTest, EachPassLendsScriptsTemporaryMemory)
{
    TestBehaviour& b = Add("temp");
    void* block = nullptr;
    b.onUpdate = [&] { block = ManagedTempMemScope::Allocate(64, 16); };
    ASSERT_EQ(nullptr, ManagedTempMemScope::GetCurrent());
    RunFrame(0, true);
    EXPECT_NE(nullptr, block);
    EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());
}

TEST_F(BehaviourTest, ChangesDuringAPassTakeEffectAsSpecified)
{
    TestBehaviour& a = Add("a", 5);
    TestBehaviour& b = Add("b", 5);
    TestBehaviour& c = Add("c", 5);
    TestBehaviour* joined = nullptr;

    // a disables the later c and adds a new behaviour; b disables and re-enables itself.
    a.onUpdate = [&] {
        c.SetEnabled(false);
        if (!joined)
            joined = &Add("joined", 5);
    };
    b.onUpdate = [&] {
        b.SetEnabled(false);
        b.SetEnabled(true);
    };
    GetBehaviourManager().Update();
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), g_Calls);

    a.onUpdate = nullptr;
    b.onUpdate = nullptr;
    c.SetEnabled(true);
    g_Calls.clear();
    GetBehaviourManager().Update();
    // b rejoined behind the behaviours already in its key; the joiner and c come after it.
    EXPECT_EQ((std::vector<std::string>{"a", "joined", "b", "c"}), g_Calls);
}

// A direct call replaces the method while its behaviour's game object is active, also when that
// object goes inactive without the behaviour leaving; a failed call reaches its report function.
TEST_F(BehaviourTest, DirectCallsRunOnActiveGameObjectsAndReportTheirErrors)
{
    TestBehaviour& a = Add("a");
    TestBehaviour& b = Add("b");
    TestBehaviour& failing = Add("failing");
    b.keepNodesOnDetach = true;
    SetRecordingDirectCall(a, "ctx-a");
    SetRecordingDirectCall(b, "ctx-b");
    SetRecordingDirectCall(failing, "ctx-f");
    auto pass = [] {
        g_Calls.clear();
        GetBehaviourManager().Update();
        return g_Calls;
    };
    typedef std::vector<std::string> Calls;
    EXPECT_EQ((Calls{"direct a", "direct b", "direct failing", "report ctx-f failing"}), pass());
    failing.SetEnabled(false);

    b.GetGameObject().Deactivate(0);
    ASSERT_TRUE(b.updateNode.HasDirectCall());
    EXPECT_EQ((Calls{"direct a"}), pass());
    EXPECT_EQ((Calls{"direct a"}), pass());

    // Rejoining drops the direct call; a cleared one gives the method back.
    b.GetGameObject().Activate();
    a.updateNode.ClearDirectCall();
    EXPECT_EQ((Calls{"a", "b"}), pass());
}

TEST_F(BehaviourTest, AnUpdateThatRemovesTheBehavioursNextInLineIsSafe)
{
    // The pass holds its place at the node after the one it calls: removing exactly that node
    // (or it and the one after) must move the pass on, not strand it on an unlinked node.
    struct Case
    {
        const char* name;
        std::function<void(TestBehaviour& next, TestBehaviour& last)> act;
        std::vector<std::string> firstPass;
        std::vector<std::string> secondPass;
    };
    const std::vector<Case> cases = {
        {"disable next", [](TestBehaviour& next, TestBehaviour&) { next.SetEnabled(false); }, {"a", "c"}, {"a", "c"}},
        {"disable next and last",
            [](TestBehaviour& next, TestBehaviour& last) {
                next.SetEnabled(false);
                last.SetEnabled(false);
            },
            {"a"}, {"a"}},
        {"next leaves and rejoins",
            [](TestBehaviour& next, TestBehaviour&) {
                next.SetEnabled(false);
                next.SetEnabled(true);
            },
            {"a", "c"}, {"a", "c", "b"}},
        {"destroy next",
            [this](TestBehaviour& next, TestBehaviour&) {
                GameObject* go = next.GetGameObjectPtr();
                m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), go));
                DestroyObjectHighLevel(go);
            },
            {"a", "c"}, {"a", "c"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBehaviour& a = Add("a", 3);
        TestBehaviour& b = Add("b", 3);
        TestBehaviour& last = Add("c", 3);
        a.onUpdate = [&, done = false]() mutable {
            if (!done)
                c.act(b, last);
            done = true;
        };
        g_Calls.clear();
        GetBehaviourManager().Update();
        EXPECT_EQ(c.firstPass, g_Calls);
        g_Calls.clear();
        GetBehaviourManager().Update();
        EXPECT_EQ(c.secondPass, g_Calls);
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        m_Objects.clear();
    }
}

TEST_F(BehaviourTest, LongListsKeepTheirOrderWhenBehavioursAheadDieDuringAPass)
{
    // A pass fetches entries ahead of the one it calls; behaviours that die ahead of it must
    // neither be called nor read, and their slots close up on the next pass.
    const int kCount = 40;
    std::vector<TestBehaviour*> behaviours;
    std::vector<std::string> expected;
    for (int i = 0; i < kCount; ++i)
    {
        TestBehaviour& b = Add(("b" + std::to_string(i)).c_str(), 5);
        behaviours.push_back(&b);
        expected.push_back(b.label);
    }
    GetBehaviourManager().Update();
    EXPECT_EQ(expected, g_Calls);

    // Second pass, on the recorded order: b3 destroys b4 to b20 (ahead of the pass) once.
    behaviours[3]->onUpdate = [this, &behaviours, done = false]() mutable {
        if (done)
            return;
        done = true;
        for (int i = 4; i <= 20; ++i)
        {
            GameObject* go = behaviours[size_t(i)]->GetGameObjectPtr();
            m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), go));
            DestroyObjectHighLevel(go);
        }
    };
    expected.erase(expected.begin() + 4, expected.begin() + 21);
    for (int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE(pass);
        g_Calls.clear();
        GetBehaviourManager().Update();
        EXPECT_EQ(expected, g_Calls);
    }

    // A behaviour that leaves and rejoins goes to the tail, also once the order was recorded.
    behaviours[2]->SetEnabled(false);
    behaviours[2]->SetEnabled(true);
    expected.erase(expected.begin() + 2);
    expected.push_back("b2");
    for (int pass = 0; pass < 2; ++pass)
    {
        g_Calls.clear();
        GetBehaviourManager().Update();
        EXPECT_EQ(expected, g_Calls);
    }
}

TEST_F(BehaviourTest, EmptiedKeysStayAndDestroyedBehavioursLeaveTheirLists)
{
    TestBehaviour& a = Add("a", 777);
    Add("b", 0);
    const size_t keys = GetBehaviourManager().GetKeyCount();
    a.SetEnabled(false);
    GetBehaviourManager().Update();
    EXPECT_EQ(keys, GetBehaviourManager().GetKeyCount());
    EXPECT_EQ((std::vector<std::string>{"b"}), g_Calls);

    // Destroying a behaviour (even one still attached) leaves no node behind.
    TestBehaviour& d = Add("d", 0);
    GameObject* go = d.GetGameObjectPtr();
    DestroyObjectHighLevel(go);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), go));
    g_Calls.clear();
    GetBehaviourManager().Update();
    EXPECT_EQ((std::vector<std::string>{"b"}), g_Calls);
}

TEST_F(BehaviourTest, IteratorWalksALinkedListAndPutsNodesBack)
{
    BehaviourListLink list;
    list.prev = list.next = &list;
    BehaviourListNode nodes[3];
    for (BehaviourListNode& n : nodes)
    {
        n.prev = list.prev;
        n.next = &list;
        list.prev->next = &n;
        list.prev = &n;
    }
    {
        BehaviourListIterator it(list);
        EXPECT_EQ(&nodes[0], it.GetNext());
        nodes[1].RemoveFromList();
        EXPECT_EQ(&nodes[2], it.GetNext());
        EXPECT_EQ(nullptr, it.GetNext());
    }
    EXPECT_EQ(&nodes[0], list.next);
    EXPECT_EQ(&nodes[2], nodes[0].next);
    EXPECT_EQ(&list, nodes[2].next);
    EXPECT_FALSE(nodes[1].IsInList());
    nodes[0].RemoveFromList();
    nodes[2].RemoveFromList();
}

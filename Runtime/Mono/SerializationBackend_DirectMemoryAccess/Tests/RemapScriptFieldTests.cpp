// Object references in script fields visited by the remapping pass, with and without write-back.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"

using namespace ScriptFieldTests;

namespace
{
    // Records every call; maps one instance ID to another.
    class RecordingRemapFunctor : public GenerateIDFunctor
    {
    public:
        RecordingRemapFunctor(int32_t from, int32_t to) : m_From(from), m_To(to) {}
        // Stores the id before mapping it, so calls shows what the transfer passed in, with 0 for
        // a null reference. Ids other than m_From come back unchanged.
        int32_t GenerateInstanceID(int32_t id, uint32_t metaFlags) override
        {
            calls.emplace_back(id, metaFlags);
            return id == m_From ? m_To : id;
        }
        std::vector<std::pair<int32_t, uint32_t>> calls;

    private:
        int32_t m_From, m_To;
    };

    // Each test gets a manager and two native objects with connected managed wrappers. The tests
    // compare wrappers by pointer, which works because an id leads back to the wrapper connected
    // to its native object.
    class RemapScriptFieldTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override
        {
            m_Manager = NewScriptFieldMonoManager();
            for (GameObject*& native : m_Natives)
            {
                native = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0,
                    kMemBaseObject, kCreateObjectDefault));
            }
            m_A = WrapperOf(m_Natives[0]);
            m_B = WrapperOf(m_Natives[1]);
        }
        void TearDown() override
        {
            // The natives go first, while the manager they were made under still exists.
            for (GameObject* native : m_Natives)
                Object::DestroyObject(native);
            Object::DestroyObject(m_Manager);
        }

        // Uses the pointer that the connect call returns, not the one passed in, as the wrapper to
        // compare with later.
        static Target* WrapperOf(Object* native)
        {
            ScriptingObjectPtr wrapper = ScriptingApi::NewObject(TestClass("Target"));
            return reinterpret_cast<Target*>(Scripting::ConnectScriptingWrapperToObject(wrapper, native));
        }

        template<class T>
        static T* New(const char* name)
        {
            return reinterpret_cast<T*>(ScriptingApi::NewObject(TestClass(name)));
        }

        MonoManager* m_Manager = nullptr;
        GameObject* m_Natives[2] = {};
        Target* m_A = nullptr;
        Target* m_B = nullptr;
    };
}

TEST_F(RemapScriptFieldTest, ReferencesAreVisitedAndReplacedOnlyWithWriteBack)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool writeBack;
    };
    // The five visits are the same in all three cases; only the write-back setting decides whether
    // the references change.
    for (const Case& c : {Case{"references only, no write-back", 0, false}, Case{"all fields, write-back", 1, true},
             Case{"all fields, no write-back", 1, false}})
    {
        SCOPED_TRACE(c.name);
        RemapHolder* h = New<RemapHolder>("RemapHolder");
        h->target = m_A;
        // Slot 1 stays null and must still reach the functor, as id 0.
        h->targets = Array<Ref<Target>>::New(2);
        (*h->targets)[0] = m_A;
        h->box = New<TargetBox>("TargetBox");
        // One object behind two by-reference fields. box, in contrast, is nested in place, and its
        // target is visited among the holder's own fields.
        TargetBox* shared = New<TargetBox>("TargetBox");
        shared->target = m_A;
        h->shared = shared;
        h->again = shared;

        const int32_t a = m_Natives[0]->GetInstanceID();
        const int32_t b = m_Natives[1]->GetInstanceID();
        RecordingRemapFunctor functor(a, b);
        // The functor answers a with b in each case; without write-back that answer is dropped.
        PPtrRemapTransfer transfer(c.flags, &functor, c.writeBack);
        TransferScriptFields(transfer, static_cast<ScriptingObjectPtr>(static_cast<void*>(h)),
            TestClass("RemapHolder"));

        // target, targets[0], targets[1] (null), box.target (null), then the shared object's target once,
        // with meta flag 1 from the registry visit.
        ASSERT_EQ(5u, functor.calls.size());
        EXPECT_EQ(a, functor.calls[0].first);
        EXPECT_EQ(0, functor.calls[2].first);
        EXPECT_EQ(0, functor.calls[3].first);
        EXPECT_EQ(a, functor.calls[4].first);
        // The lowest meta flag bit is set on the reference inside the registry object and clear on
        // the holder's own, as calls[4] and calls[0] show.
        EXPECT_EQ(1u, functor.calls[4].second & 1u);
        EXPECT_EQ(0u, functor.calls[0].second & 1u);

        Target* expected = c.writeBack ? m_B : m_A;
        EXPECT_EQ(expected, h->target.Get());
        EXPECT_EQ(expected, (*h->targets)[0].Get());
        EXPECT_EQ(nullptr, (*h->targets)[1].Get());
        // The change is made in the shared object itself, so both shared and again see it after a
        // single visit.
        EXPECT_EQ(expected, shared->target.Get());
        // A null array becomes an empty one only when results are written back.
        if (c.writeBack)
        {
            ASSERT_NE(nullptr, h->numbers.Get());
            EXPECT_EQ(0, h->numbers->Length());
        }
        else
            EXPECT_EQ(nullptr, h->numbers.Get());
    }
}

namespace
{
    // One log for visitor and functor calls, so their order can be checked.
    struct RemapEventLog
    {
        // visit tells which side made the event. The visitor fills object and leaves id 0; the
        // functor fills id and leaves object null.
        struct Event
        {
            bool visit;
            const void* object;
            int32_t id;
            uint32_t metaFlags;
        };
        std::vector<Event> events;
    };

    class LoggingObjectVisitor : public ManagedObjectVisitor
    {
    public:
        // Keeps a reference, so the log must outlive the visitor; the same holds for
        // LoggingRemapFunctor.
        explicit LoggingObjectVisitor(RemapEventLog& log) : m_Log(log) {}
        void VisitManagedObject(ScriptingObjectPtr object, uint32_t metaFlags) override
        {
            m_Log.events.push_back({true, object, 0, metaFlags});
        }

    private:
        RemapEventLog& m_Log;
    };

    class LoggingRemapFunctor : public GenerateIDFunctor
    {
    public:
        explicit LoggingRemapFunctor(RemapEventLog& log) : m_Log(log) {}
        int32_t GenerateInstanceID(int32_t id, uint32_t metaFlags) override
        {
            m_Log.events.push_back({false, nullptr, id, metaFlags});
            // Handing the id back unchanged means that even a write-back pass leaves the
            // references as they were.
            return id;
        }

    private:
        RemapEventLog& m_Log;
    };
}

TEST_F(RemapScriptFieldTest, VisitorSeesEachRegistryObjectOnceBeforeItsFields)
{
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "no write-back");
        RemapHolder* h = New<RemapHolder>("RemapHolder");
        TargetBox* shared = New<TargetBox>("TargetBox");
        // m_B is the only non-null target in this instance, so its id marks the shared object's
        // field in the log.
        shared->target = m_B;
        h->shared = shared;
        h->again = shared;
        // An inline nested object is not a registry entry.
        h->box = New<TargetBox>("TargetBox");

        RemapEventLog log;
        LoggingRemapFunctor functor(log);
        LoggingObjectVisitor visitor(log);
        PPtrRemapTransfer transfer(1, &functor, writeBack);
        // The visitor has to be set before the pass starts, or entries would go by unreported.
        transfer.SetManagedObjectVisitor(&visitor);
        TransferScriptFields(transfer, static_cast<ScriptingObjectPtr>(static_cast<void*>(h)),
            TestClass("RemapHolder"));

        std::vector<size_t> visits;
        for (size_t i = 0; i < log.events.size(); ++i)
            if (log.events[i].visit)
                visits.push_back(i);
        // Two fields hold the object and one visit is logged. The nested box adds none.
        ASSERT_EQ(1u, visits.size());
        const RemapEventLog::Event& visit = log.events[visits[0]];
        EXPECT_EQ(static_cast<const void*>(shared), visit.object);
        EXPECT_EQ(1u, visit.metaFlags & 1u);
        // The shared object's own reference comes right after it, last of the pass.
        ASSERT_EQ(visits[0] + 2, log.events.size());
        EXPECT_EQ(m_Natives[1]->GetInstanceID(), log.events.back().id);
        // The reference is reported with the flags under which its owner was visited.
        EXPECT_EQ(visit.metaFlags, log.events.back().metaFlags);
        // The stack is back to its base after the pass.
        EXPECT_EQ(0u, transfer.GetMetaFlags());
    }
}

TEST_F(RemapScriptFieldTest, NoVisitorCallsWithoutRegistryObjects)
{
    RemapHolder* h = New<RemapHolder>("RemapHolder");
    h->target = m_A;
    RemapEventLog log;
    LoggingRemapFunctor functor(log);
    LoggingObjectVisitor visitor(log);
    PPtrRemapTransfer transfer(1, &functor, true);
    transfer.SetManagedObjectVisitor(&visitor);
    TransferScriptFields(transfer, static_cast<ScriptingObjectPtr>(static_cast<void*>(h)), TestClass("RemapHolder"));
    for (const RemapEventLog::Event& e : log.events)
        EXPECT_FALSE(e.visit);
    // Without this check an empty log would pass the loop above without testing a thing.
    EXPECT_FALSE(log.events.empty());
}

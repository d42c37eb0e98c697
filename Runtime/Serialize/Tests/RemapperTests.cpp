// The remapper's ID table, the strong-reference collector and the awake queue.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/BaseClasses/ExecutionOrderManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/IDCollector.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace RemapperTests
{
    // A node with a strong link, a weak link and a list of strong children.
    class LinkNode : public Object
    {
        LUDEX_DECLARE_OBJECT(LinkNode, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        LinkNode(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        PPtr<Object> m_Strong;
        PPtr<Object> m_Weak;
        dynamic_array<PPtr<Object>> m_Children;
        // Counts the passes that the pointer-remapping transfer makes over this node. Transfer
        // raises it for that transfer type alone, so a value of 1 after a collection means the
        // node was reached and was not walked again through a cycle.
        int remapVisits = 0;
    };

    // Records its awake calls; may destroy another object while awaking.
    class AwakeProbe : public Object
    {
        LUDEX_DECLARE_OBJECT(AwakeProbe, Object)
    public:
        AwakeProbe(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        void AwakeFromLoad(int32_t mode) override
        {
            // The ID is logged before any victim is destroyed, so the log gives the order in which
            // turns began, whatever an awake does afterwards.
            log.push_back(GetInstanceID());
            modes.push_back(mode);
            // A non-null answer to this small request is how the tests see that a managed
            // temporary-memory scope was open during the awake; the result is kept, not asserted
            // here, because the expectation depends on the test.
            lentTempMemory.push_back(ManagedTempMemScope::Allocate(16, 16) != nullptr);
            if (destroyOnAwake)
            {
                // The field is cleared before the destroy, so a second awake of the same probe
                // does not destroy the victim twice.
                Object* victim = destroyOnAwake;
                destroyOnAwake = nullptr;
                Object::DestroyObject(victim);
            }
        }
        Object* destroyOnAwake = nullptr;
        // The three logs are static and shared with the derived probes, so one sequence shows the
        // order across classes. They outlive a single test and have to be cleared before each run
        // that is compared.
        static inline std::vector<int32_t> log;
        static inline std::vector<int32_t> modes;
        static inline std::vector<bool> lentTempMemory;
    };

    // Adds no behaviour. It exists to have a class descriptor of its own, which the fixture puts
    // into awake group 3, ahead of the plain probe's group 7.
    class EarlyProbe : public AwakeProbe
    {
        LUDEX_DECLARE_OBJECT(EarlyProbe, AwakeProbe)
    public:
        EarlyProbe(MemLabelId label, ObjectCreationMode mode) : AwakeProbe(label, mode) {}
    };

    // Answering true here makes the queue file the object under the script group (20), although
    // its base class would go to group 7.
    class ScriptProbe : public AwakeProbe
    {
        LUDEX_DECLARE_OBJECT(ScriptProbe, AwakeProbe)
    public:
        ScriptProbe(MemLabelId label, ObjectCreationMode mode) : AwakeProbe(label, mode) {}
        bool IsScriptBehaviour() const override { return true; }
    };

    // A second script class, so that the fixture can give it execution order -100 without touching
    // ScriptProbe. It stays in the script group and differs only in its place inside that group.
    class EarlyScriptProbe : public ScriptProbe
    {
        LUDEX_DECLARE_OBJECT(EarlyScriptProbe, ScriptProbe)
    public:
        EarlyScriptProbe(MemLabelId label, ObjectCreationMode mode) : ScriptProbe(label, mode) {}
    };

    LUDEX_IMPLEMENT_CLASS(LinkNode, Object, 912001, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(LinkNode)
    LUDEX_IMPLEMENT_CLASS(AwakeProbe, Object, 912002, "")
    LUDEX_IMPLEMENT_CLASS(EarlyProbe, AwakeProbe, 912003, "")
    LUDEX_IMPLEMENT_CLASS(ScriptProbe, AwakeProbe, 912004, "")
    LUDEX_IMPLEMENT_CLASS(EarlyScriptProbe, ScriptProbe, 912005, "")

    template<class TransferFunction>
    void LinkNode::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // Transfer is instantiated once per transfer type. The check at compile time keeps reads,
        // writes and tree generation from raising the counter that the collector test compares.
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            ++remapVisits;
        // The strong flag is what the collector follows. m_Weak is transferred without it and is
        // therefore passed over, while the flag on m_Children covers the pointers inside the
        // array.
        transfer.Transfer(m_Strong, "m_Strong", TransferMetaFlags::StrongReference);
        transfer.Transfer(m_Weak, "m_Weak");
        transfer.Transfer(m_Children, "m_Children", TransferMetaFlags::StrongReference);
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(LinkNode)

    template<class T>
    T* New()
    {
        // Starting the object model first lets a test call New without any setup of its own. The
        // caller owns the result and has to give it back through Object::DestroyObject.
        ObjectModelTests::EnsureObjectModelStarted();
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
}

using namespace RemapperTests;

TEST(RemapperTest, HandsOutEvenIDsOnceAndMapsThemBack)
{
    Remapper r;
    // A negative file index stands for no object: it maps to 0 and uses up no ID, which is why the
    // next call still gets 2.
    EXPECT_EQ(0, r.GetOrCreateInstanceID({-1, 5}));
    EXPECT_EQ(2, r.GetOrCreateInstanceID({1, 7}));
    // The key is the pair of file index and local ID, sign included, so 7 and -7 in file 1 are two
    // objects.
    EXPECT_EQ(4, r.GetOrCreateInstanceID({1, -7}));
    EXPECT_EQ(2, r.GetOrCreateInstanceID({1, 7}));
    SerializedObjectIdentifier id;
    ASSERT_TRUE(r.InstanceIDToSerializedObjectIdentifier(4, id));
    EXPECT_EQ(SerializedObjectIdentifier(1, -7), id);

    // Removing frees the mapping but not the number. The pair {1, 7} had ID 2 and gets 6 when
    // asked for again, so an old ID held elsewhere cannot come to mean another object.
    r.Remove(2);
    EXPECT_FALSE(r.InstanceIDToSerializedObjectIdentifier(2, id));
    // id still held {1, -7} from the successful lookup, so the -1 shows that a failed lookup
    // overwrites its output.
    EXPECT_EQ(-1, id.serializedFileIndex);
    EXPECT_EQ(6, r.GetOrCreateInstanceID({1, 7}));
    r.Remove(12345);  // unknown: nothing happens
    // Two mappings remain: 4 for {1, -7} and 6 for {1, 7}.
    EXPECT_EQ(2u, r.GetMappedCount());
}

TEST(RemapperTest, PreallocatedRangeFollowsLocalIDsWithoutMapEntries)
{
    Remapper r;
    int32_t start = 0, end = 0;
    // The range starts at the next free even ID and spans two per local ID: start is 0 + 2 = 2 and
    // end is 2 + 2 * 10 = 22. An ID inside it is start + 2 * localID, so local ID 5 gives 12.
    ASSERT_TRUE(r.PreallocateRange(3, 10, start, end));
    EXPECT_EQ(2, start);
    EXPECT_EQ(22, end);
    EXPECT_EQ(22, r.GetHighestInstanceID());
    EXPECT_EQ(12, r.GetOrCreateInstanceID({3, 5}));
    SerializedObjectIdentifier id;
    ASSERT_TRUE(r.InstanceIDToSerializedObjectIdentifier(12, id));
    EXPECT_EQ(SerializedObjectIdentifier(3, 5), id);
    // File 4 has no range, so it takes the next ID after the range's end, 24. This is the only
    // entry in the map; the ID for {3, 5} was computed and stored nowhere.
    EXPECT_EQ(24, r.GetOrCreateInstanceID({4, 5}));
    EXPECT_EQ(0u + 1, r.GetMappedCount());
    r.Remove(12);  // range IDs are not affected
    EXPECT_TRUE(r.InstanceIDToSerializedObjectIdentifier(12, id));

    // Local IDs of the range's file outside it get ordinary IDs instead of colliding ones.
    EXPECT_EQ(26, r.GetOrCreateInstanceID({3, -1}));
    // Carried on past its end, the range formula would give local ID 11 the ID 2 + 22 = 24, which
    // {4, 5} already owns. Hence the bounds check and an ordinary ID.
    EXPECT_EQ(28, r.GetOrCreateInstanceID({3, 11}));
    EXPECT_EQ(30, r.GetOrCreateInstanceID({3, int64_t(0x4000000000000006)}));  // twice it wraps to 12

    // IDs that were computed from the range lose their meaning with it, since no map entry backs
    // them up.
    r.ClearPreallocatedRange();
    EXPECT_FALSE(r.InstanceIDToSerializedObjectIdentifier(12, id));
    EXPECT_EQ(-1, r.GetPreallocatedFileIndex());
}

TEST(RemapperTest, RangesThatCannotFitAreRefusedWithoutExiting)
{
    Remapper r;
    int32_t start = -1, end = -1;
    // A negative count and one far beyond 32-bit IDs are both refused by the return value, so a
    // caller can fall back to ordinary IDs.
    EXPECT_FALSE(r.PreallocateRange(1, -1, start, end));
    EXPECT_FALSE(r.PreallocateRange(1, int64_t(1) << 40, start, end));
    // Moves the highest ID close to the 32-bit limit. One hundred local IDs would need 200 more,
    // but only 15 numbers are left.
    r.ReserveIDs(0x7ffffff0);
    EXPECT_FALSE(r.PreallocateRange(1, 100, start, end));
    // The refusals left the remapper as it was: neither the highest ID nor the range's file index
    // moved.
    EXPECT_EQ(0x7ffffff0, r.GetHighestInstanceID());
    EXPECT_EQ(-1, r.GetPreallocatedFileIndex());
    // The largest range that still fits: it starts at 0x7ffffff2 and ends 12 higher, at
    // 0x7ffffffe, the largest even 32-bit signed value.
    EXPECT_TRUE(r.PreallocateRange(1, 6, start, end));
    EXPECT_EQ(0x7ffffffe, end);
}

TEST(RemapperDeathTest, ExhaustedInstanceIDsEndTheProcess)
{
    // The threadsafe style runs the test again in a fresh child process instead of going on from a
    // bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Remapper r;
    // The last even ID is taken, so the next step of two would overflow. Unlike a range, a single
    // ID has no way to report failure, and the process ends.
    r.ReserveIDs(0x7ffffffe);
    EXPECT_DEATH(r.GetOrCreateInstanceID({1, 1}), "");
}

TEST(IDCollectorTest, CollectsStrongReferencesOnceThroughCycles)
{
    LinkNode* a = New<LinkNode>();
    LinkNode* b = New<LinkNode>();
    LinkNode* c = New<LinkNode>();
    LinkNode* weakOnly = New<LinkNode>();
    a->m_Strong = b;
    b->m_Strong = a;             // cycle
    a->m_Weak = weakOnly;        // not followed
    b->m_Children.push_back(c);  // array elements inherit the strong flag
    b->m_Children.push_back(a);
    c->m_Children.push_back(PPtr<Object>::FromInstanceID(-987654));  // no object: ignored

    std::set<int32_t> out;
    // The walk goes from a to b, from b to c and back to a. The dangling ID in c and the weakly
    // linked node must both be absent from the set.
    IDCollectorFunctor::CollectPPtrs(*a, out);
    EXPECT_EQ((std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}), out);
    // Node a is referred to twice by b, once as its strong link and once as a child, yet is
    // visited a single time.
    EXPECT_EQ(1, a->remapVisits);
    EXPECT_EQ(1, b->remapVisits);
    EXPECT_EQ(1, c->remapVisits);
    EXPECT_EQ(0, weakOnly->remapVisits);
    // Collection reads only: fields are unchanged.
    EXPECT_EQ(b->GetInstanceID(), a->m_Strong.GetInstanceID());
    EXPECT_EQ(-987654, c->m_Children[0].GetInstanceID());

    for (Object* o :
        {static_cast<Object*>(a), static_cast<Object*>(b), static_cast<Object*>(c), static_cast<Object*>(weakOnly)})
        Object::DestroyObject(o);
}

namespace
{
    // The execution order manager and the probes' logs are shared by the whole process, so the
    // fixture sets them before each test and TearDown puts the two classes' groups back. Otherwise
    // one test's order would leak into the next.
    class AwakeQueueTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            AwakeProbe::log.clear();
            AwakeProbe::modes.clear();
            AwakeProbe::lentTempMemory.clear();
            GetExecutionOrderManager().SetClassGroup(TypeOf<EarlyProbe>(), 3, 0);
            // No group of its own, so the class stays where scripts go; only the order inside that
            // group changes.
            GetExecutionOrderManager().SetClassGroup(TypeOf<EarlyScriptProbe>(), ExecutionOrderManager::kNoGroup, -100);
        }
        void TearDown() override
        {
            GetExecutionOrderManager().SetClassGroup(TypeOf<EarlyProbe>(), ExecutionOrderManager::kNoGroup, 0);
            GetExecutionOrderManager().SetClassGroup(TypeOf<EarlyScriptProbe>(), ExecutionOrderManager::kNoGroup, 0);
            // Some objects were destroyed by the test: look each ID up again.
            for (int32_t id : ids)
            {
                // The pointers kept from Make may dangle after an awake destroyed its victim. The
                // ID map tells which objects still exist, so nothing is destroyed twice.
                auto it = Object::GetInstanceIDToObjectMap()->find(id);
                if (it != Object::GetInstanceIDToObjectMap()->end() && it->second)
                    Object::DestroyObject(it->second);
            }
        }
        template<class T>
        T* Make()
        {
            T* o = New<T>();
            made.push_back(o);
            ids.insert(o->GetInstanceID());
            return o;
        }
        std::vector<Object*> made;
        std::set<int32_t> ids;
    };
}

TEST_F(AwakeQueueTest, GroupsWakeInOrderAndEachGroupByAscendingID)
{
    AwakeProbe* plain1 = Make<AwakeProbe>();
    ScriptProbe* script = Make<ScriptProbe>();
    AwakeProbe* plain2 = Make<AwakeProbe>();
    EarlyProbe* early = Make<EarlyProbe>();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    EXPECT_EQ(7, AwakeFromLoadQueue::GroupOfClass(TypeOf<AwakeProbe>(), false));
    EXPECT_EQ(3, AwakeFromLoadQueue::GroupOfClass(TypeOf<EarlyProbe>(), false));
    // The second argument says whether the object is script-backed. With it, a class without a
    // group of its own goes to group 20 instead of the default 7.
    EXPECT_EQ(20, AwakeFromLoadQueue::GroupOfClass(TypeOf<ScriptProbe>(), true));
    EXPECT_EQ(1, AwakeFromLoadQueue::GroupOfClass(TypeOf<GameObject>(), false));
    EXPECT_EQ(2, AwakeFromLoadQueue::GroupOfClass(TypeOf<Transform>(), false));
    EXPECT_EQ(16, AwakeFromLoadQueue::GroupOfClass(TypeOf<Ludex::Component>(), false));

    // The order of adding differs from the expected one on purpose. Waking goes by group: early in
    // 3, the two plain probes in 7, the script in 20.
    queue.Add(*script);
    queue.Add(*plain1);
    queue.Add(*plain2);
    queue.Add(*early);
    queue.AwakeAll(3);
    // Run-time IDs descend as objects are made, so plain2 has the lower ID.
    EXPECT_EQ((std::vector<int32_t>{early->GetInstanceID(), plain2->GetInstanceID(), plain1->GetInstanceID(),
                  script->GetInstanceID()}),
        AwakeProbe::log);
    EXPECT_EQ((std::vector<int32_t>{3, 3, 3, 3}), AwakeProbe::modes);
    // Each group runs inside a managed temporary-memory scope, closed after it.
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), AwakeProbe::lentTempMemory);
    EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(AwakeQueueTest, ObjectsDestroyedByAnEarlierAwakeAreSkipped)
{
    // Queued one by one (looked up by ID as each turn comes) and as a batch whose pointers are
    // promised live (taken as they are only until the ID map changes).
    for (const bool live : {false, true})
    {
        // Both passes run inside one test, after a single SetUp, so the log has to be emptied
        // here.
        AwakeProbe::log.clear();
        AwakeProbe* later = Make<AwakeProbe>();
        AwakeProbe* middle = Make<AwakeProbe>();
        AwakeProbe* first = Make<AwakeProbe>();  // lowest ID: woken first
        first->destroyOnAwake = later;
        AwakeFromLoadQueue queue(kMemTempAlloc);
        if (live)
        {
            Object* const objects[] = {later, middle, first};
            queue.Add(objects, 3);
            // The count is read after the last Make, when the three pointers are known to be live.
            // The destroy during the first awake changes the ID map, after which the queue has to
            // look the rest up again.
            queue.SetPointersLiveAt(Object::GetIDMapChangeCount());
        }
        else
        {
            queue.Add(*later);
            queue.Add(*middle);
            queue.Add(*first);
        }
        queue.AwakeAll(4);
        EXPECT_EQ((std::vector<int32_t>{first->GetInstanceID(), middle->GetInstanceID()}), AwakeProbe::log) << live;
    }
}

TEST_F(AwakeQueueTest, BatchQueuesAsOneByOneWithoutNullsGrowingEachGroupOnce)
{
    AwakeProbe* plain1 = Make<AwakeProbe>();
    ScriptProbe* script1 = Make<ScriptProbe>();
    EarlyProbe* early = Make<EarlyProbe>();
    AwakeProbe* plain2 = Make<AwakeProbe>();
    EarlyScriptProbe* script2 = Make<EarlyScriptProbe>();
    // LinkNode has no group set and is no script, so it shares the default group 7 with the plain
    // probes while being a different class.
    LinkNode* node = Make<LinkNode>();
    // Classes take turns, more of them than the batch keeps in mind, and nulls are left out.
    Object* const objects[] = {plain1, nullptr, script1, early, node, plain2, script2, nullptr, early, script1};
    AwakeFromLoadQueue single(kMemTempAlloc);
    for (Object* object : objects)
        if (object)
            single.Add(*object);
    AwakeFromLoadQueue batch(kMemTempAlloc);
    // One object is queued beforehand, so the batch has to append to a group that is not empty.
    // This is the offset of 1 used for group 7 in the comparison.
    batch.Add(*Make<AwakeProbe>());
    batch.Add(objects, std::size(objects));
    for (int32_t group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
    {
        const dynamic_array<AwakeItem>& a = single.GetGroup(group);
        const dynamic_array<AwakeItem>& b = batch.GetGroup(group);
        const size_t before = group == 7 ? 1 : 0;
        ASSERT_EQ(a.size() + before, b.size()) << group;
        // Capacity equal to size means that the batch counted each group first and grew it to just
        // that count.
        EXPECT_EQ(b.size(), b.capacity()) << group;
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ(a[i].object, b[before + i].object) << group << " " << i;
            EXPECT_EQ(a[i].instanceID, b[before + i].instanceID) << group << " " << i;
            EXPECT_EQ(a[i].classRecord, b[before + i].classRecord) << group << " " << i;
        }
    }
    // The object queued beforehand, plain1, node and plain2. Repeated objects are kept, not
    // merged: early fills two places in group 3, and script1 two of the three in the script group.
    EXPECT_EQ(4u, batch.GetGroup(7).size());
    EXPECT_EQ(2u, batch.GetGroup(3).size());
    EXPECT_EQ(3u, batch.GetGroup(AwakeFromLoadQueue::kScriptGroup).size());
}

TEST_F(AwakeQueueTest, ScriptsFromDiskWakeByExecutionOrderThenAscendingID)
{
    EarlyScriptProbe* early = Make<EarlyScriptProbe>();  // made first: the largest ID
    ScriptProbe* s1 = Make<ScriptProbe>();
    ScriptProbe* s2 = Make<ScriptProbe>();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*s1);
    queue.Add(*early);
    queue.Add(*s2);
    queue.AwakeAll(3);
    // Order -100 puts early first in spite of its ID. The two scripts with equal order then go by
    // ascending ID, and s2, made later, has the lower one.
    EXPECT_EQ((std::vector<int32_t>{early->GetInstanceID(), s2->GetInstanceID(), s1->GetInstanceID()}),
        AwakeProbe::log);
}

TEST_F(AwakeQueueTest, ScriptsWakeByExecutionOrderThenLargerIDFirst)
{
    ScriptProbe* s1 = Make<ScriptProbe>();
    ScriptProbe* s2 = Make<ScriptProbe>();
    EarlyScriptProbe* early = Make<EarlyScriptProbe>();
    AwakeProbe* plain = Make<AwakeProbe>();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*s2);
    queue.Add(*plain);
    queue.Add(*s1);
    queue.Add(*early);
    // Only the tie-break inside the script group differs from AwakeAll: here the larger ID goes
    // first, which among run-time objects is the one made first.
    queue.AwakeAllByExecutionOrder(8);
    // The plain object's group comes first; s1 was made first and has the larger ID.
    EXPECT_EQ((std::vector<int32_t>{plain->GetInstanceID(), early->GetInstanceID(), s1->GetInstanceID(),
                  s2->GetInstanceID()}),
        AwakeProbe::log);
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), AwakeProbe::lentTempMemory);
}

TEST_F(AwakeQueueTest, ReserveForGrowsEachGroupOnceToWhatItCounted)
{
    std::vector<Object*> objects{Make<AwakeProbe>(), Make<ScriptProbe>(), Make<ScriptProbe>(), Make<EarlyProbe>(),
        Make<AwakeProbe>(), Make<ScriptProbe>()};
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*Make<AwakeProbe>());
    // ReserveFor runs this walk once to count, and the test runs the same walk again to add. Both
    // passes have to visit the same objects, or the reserved sizes would not fit.
    const auto forEach = [&objects](auto&& visit) {
        for (Object* object : objects)
            visit(*object);
    };
    queue.ReserveFor(forEach);
    forEach([&queue](Object& object) { queue.Add(object); });
    // Each group grown once to its count (group 7 held one before), not doubled on the way.
    const std::pair<int32_t, size_t> expected[] = {{7, 3}, {20, 3}, {3, 1}, {0, 0}, {1, 0}};
    // Group 7 expects 1 + 2 = 3. Groups 0 and 1 receive nothing and must show capacity 0, so a
    // group without objects costs no memory.
    for (const auto& [group, count] : expected)
    {
        EXPECT_EQ(count, queue.GetGroup(group).size()) << group;
        EXPECT_EQ(count, queue.GetGroup(group).capacity()) << group;
    }
}

TEST_F(AwakeQueueTest, TwoClassBatchWakesAsTheQueueWouldOrIsLeftToIt)
{
    // The plain probe's group set as such: unset, a script-backed object of its class would go
    // to the script group, and the batch is left to the queue (as the script probe's is).
    GetExecutionOrderManager().SetClassGroup(TypeOf<AwakeProbe>(), 7, 0);
    // Made in turn, so IDs fall: plain1 and early1 have the lower IDs.
    AwakeProbe* plain2 = Make<AwakeProbe>();
    EarlyProbe* early2 = Make<EarlyProbe>();
    AwakeProbe* plain1 = Make<AwakeProbe>();
    EarlyProbe* early1 = Make<EarlyProbe>();
    ScriptProbe* script = Make<ScriptProbe>();
    const ClassDescriptor* plain = TypeOf<AwakeProbe>();
    const ClassDescriptor* early = TypeOf<EarlyProbe>();
    // Each case is run through the queue for reference and then through AwakeTwoClasses. The
    // direct path takes a batch only if IDs rise, each object is exactly of one of the two
    // classes, neither is a script class and the mode is not 3.
    struct Case
    {
        const char* name;
        std::vector<Object*> objects;
        const ClassDescriptor* first;
        const ClassDescriptor* second;
        int32_t mode;
        // The expected answer of AwakeTwoClasses. False also promises that nothing was woken, so
        // the caller can still queue the whole batch.
        bool direct;
    };
    const Case cases[] = {
        {"lower group second, a null", {early1, plain1, nullptr, early2, plain2}, plain, early, 4, true},
        {"one class present", {plain1, plain2}, early, plain, 4, true},
        {"falling IDs", {plain2, plain1}, plain, early, 4, false},
        {"a third class", {plain1, script}, plain, early, 4, false},
        {"a script class", {script}, TypeOf<ScriptProbe>(), plain, 4, false},
        {"a derived class", {early1}, plain, TypeOf<Transform>(), 4, false},
        {"a load's repair", {plain1}, plain, early, 3, false},
    };
    for (const Case& c : cases)
    {
        AwakeProbe::log.clear();
        AwakeProbe::modes.clear();
        AwakeProbe::lentTempMemory.clear();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(c.objects.data(), c.objects.size());
        queue.SetPointersLiveAt(Object::GetIDMapChangeCount());
        queue.AwakeAll(c.mode);
        // A copy is needed because the shared log is emptied before the direct run writes to it.
        const std::vector<int32_t> queued = AwakeProbe::log;
        const std::vector<int32_t> queuedModes = AwakeProbe::modes;
        AwakeProbe::log.clear();
        AwakeProbe::modes.clear();
        AwakeProbe::lentTempMemory.clear();
        EXPECT_EQ(c.direct,
            AwakeFromLoadQueue::AwakeTwoClasses(c.objects.data(), c.objects.size(), c.first, c.second,
                Object::GetIDMapChangeCount(), c.mode))
            << c.name;
        if (c.direct)
        {
            EXPECT_EQ(queued, AwakeProbe::log) << c.name;
            EXPECT_EQ(queuedModes, AwakeProbe::modes) << c.name;
            EXPECT_EQ(std::vector<bool>(queued.size(), true), AwakeProbe::lentTempMemory) << c.name;
        }
        else
            EXPECT_TRUE(AwakeProbe::log.empty()) << c.name;
    }
    EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());

    // An awake that destroys an object still to wake: it is skipped, its pointer no longer taken.
    AwakeProbe::log.clear();
    // Group 3 wakes first, so early1 destroys plain2 before group 7 has its turn, and only plain1
    // is left there.
    early1->destroyOnAwake = plain2;
    Object* const objects[] = {plain1, plain2, early1};
    EXPECT_TRUE(AwakeFromLoadQueue::AwakeTwoClasses(objects, 3, plain, early, Object::GetIDMapChangeCount(), 4));
    EXPECT_EQ((std::vector<int32_t>{early1->GetInstanceID(), plain1->GetInstanceID()}), AwakeProbe::log);
    // TearDown resets the two early classes only, so the plain probe's group is put back here.
    GetExecutionOrderManager().SetClassGroup(TypeOf<AwakeProbe>(), ExecutionOrderManager::kNoGroup, 0);
}

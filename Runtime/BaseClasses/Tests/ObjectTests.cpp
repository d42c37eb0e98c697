// Objects: instance IDs, the instance-ID map and per-class sets, producing, destroying, handles,
// the managed wrapper link and the persistent-manager fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"

using namespace ObjectModelTests;

namespace
{
    // Starts the object model before the first test of the suite. The tests written with plain
    // TEST start it themselves, apart from the ID map test, which works on a map of its own.
    class ObjectTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectModelStarted(); }
    };

    // Asks the map directly, so a missing ID is never loaded through the persistent manager, as
    // resolving a handle could do. It takes no lock, so it is for moments when no other thread
    // produces or destroys objects.
    bool InMap(int32_t id)
    {
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        return map->find(id) != map->end();
    }

    // Searches the per-class sets, which can disagree with the ID map. The argument is only
    // compared, never dereferenced, so the pointer of an object already destroyed may be passed.
    bool InTypeSet(Object* o)
    {
        dynamic_array<Object*> all(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Object>(), all);
        for (Object* x : all)
            if (x == o)
                return true;
        return false;
    }
}

// Run by FirstRuntimeIDsInFreshProcess in a process of its own, where no object exists yet.
TEST(ObjectFreshProcess, FirstRuntimeIDs)
{
    // In the ordinary run other tests may already have used up IDs, so the exact numbers below
    // would not hold.
    if (!std::getenv("LUDEX_OBJECT_FRESH_PROCESS"))
        GTEST_SKIP() << "runs only in the child process";
    EnsureObjectModelStarted();
    // The scene manager, made at start-up, takes the first ID for its scene of kept objects.
    EXPECT_EQ(-12, GetRuntimeSceneManager().GetDontDestroyOnLoadScene().GetHandle());
    // Runtime IDs go down in steps of two: the scene took -12, so the first object gets -14 and
    // the second -16.
    TestCircle* a = NewTestObject<TestCircle>();
    TestCircle* b = NewTestObject<TestCircle>();
    EXPECT_EQ(-14, a->GetInstanceID());
    EXPECT_EQ(-16, b->GetInstanceID());
    Object::DestroyObject(a);
    Object::DestroyObject(b);
}

// Starts this same executable again with a filter for the one test above, and sets the variable
// that keeps it from skipping itself.
TEST_F(ObjectTest, FirstRuntimeIDsInFreshProcess)
{
    char exe[4096];
    // readlink does not terminate the string. One byte is held back for the zero written at
    // exe[n].
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    const std::string command = std::string("LUDEX_OBJECT_FRESH_PROCESS=1 '") + exe +
        "' --gtest_filter=ObjectFreshProcess.FirstRuntimeIDs > /dev/null 2>&1";
    // The child's output is thrown away, so its exit status is the only result: gtest ends with 0
    // on success and non-zero when a test fails. The quotes in the command keep a path with spaces
    // in one piece.
    EXPECT_EQ(0, std::system(command.c_str()));
}

TEST_F(ObjectTest, InstanceIDsCountDownByTwo)
{
    // Takes IDs without making objects; each one taken is used up. The exact step of two checked
    // in the loop holds only while no other thread allocates.
    int32_t previous = Object::AllocateNextInstanceID();
    EXPECT_LT(previous, 0);
    EXPECT_EQ(0, previous % 2);
    for (int i = 0; i < 100; ++i)
    {
        const int32_t id = Object::AllocateNextInstanceID();
        EXPECT_EQ(previous - 2, id);
        previous = id;
    }
}

TEST_F(ObjectTest, RegisteredObjectIsFoundUntilDestroyed)
{
    TestCube* cube = NewTestObject<TestCube>();
    ASSERT_NE(nullptr, cube);
    // Copied now, because the checks after the destroy need the ID when the object can no longer
    // be read.
    const int32_t id = cube->GetInstanceID();
    EXPECT_LT(id, 0);
    EXPECT_EQ(TypeOf<TestCube>()->runtimeTypeIndex, cube->GetRuntimeTypeIndex());
    EXPECT_EQ(TypeOf<TestCube>(), cube->GetTypeFromIndex());
    // Is accepts base classes: a cube is a square and a shape, but a circle is only its sibling's
    // branch.
    EXPECT_TRUE(cube->Is<TestSquare>());
    EXPECT_TRUE(cube->Is<TestShape>());
    EXPECT_FALSE(cube->Is<TestCircle>());
    EXPECT_EQ(cube, static_cast<TestCube*>(PPtr<TestCube>::FromInstanceID(id)));
    EXPECT_TRUE(Object::IsObjectAvailable(id));
    EXPECT_EQ(cube, Object::FindInstanceIDInMemory(id, true));

    // TestCube has no WillDestroy of its own, so it counts in TestSquare's. The counter is static
    // and runs on across tests, hence the comparison with its earlier value.
    const int before = TestSquare::willDestroyCalls;
    Object::DestroyObject(cube);
    EXPECT_EQ(before + 1, TestSquare::willDestroyCalls);
    EXPECT_FALSE(InMap(id));
    // A handle made from the ID of a destroyed object resolves to null instead of a stale pointer.
    EXPECT_EQ(nullptr, static_cast<TestCube*>(PPtr<TestCube>::FromInstanceID(id)));
    EXPECT_FALSE(Object::IsObjectAvailable(id));
    EXPECT_EQ(nullptr, static_cast<Object*>(PPtr<Object>()));

    Object::DestroyObject(nullptr);
}

TEST_F(ObjectTest, ProduceRefusesAbstractUnknownAndMistypedClasses)
{
    // Produce takes the class the caller expects first and the class to make second. The count
    // taken here shows later that a refused circle does not stay registered.
    const size_t circles = Object::GetObjectCountOfTypeIndex(TypeOf<TestCircle>()->runtimeTypeIndex);
    EXPECT_EQ(nullptr,
        Object::Produce(TypeOf<TestShape>(), TypeOf<TestAbstractShape>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, Object::Produce(nullptr, nullptr, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr,
        Object::Produce(nullptr, GetTypeByPersistentTypeID(777777), 0, kMemBaseObject, kCreateObjectDefault));

    // A circle is no square, but this shows only once it exists: the object is made, reset and
    // then refused. So resetCalls rises by one, while the number of circles returns to its earlier
    // value.
    const int resets = TestShape::resetCalls;
    EXPECT_EQ(nullptr,
        Object::Produce(TypeOf<TestSquare>(), TypeOf<TestCircle>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(resets + 1, TestShape::resetCalls);
    EXPECT_EQ(circles, Object::GetObjectCountOfTypeIndex(TypeOf<TestCircle>()->runtimeTypeIndex));

    // A derived class satisfies the expected base. A product that is handed out has not been reset
    // by Produce, so the counter stays where the refused circle left it.
    Object* derived = Object::Produce(TypeOf<TestShape>(), TypeOf<TestCube>(), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, derived);
    EXPECT_EQ(resets + 1, TestShape::resetCalls);
    Object::DestroyObject(derived);
}

TEST_F(ObjectTest, ProduceWithGivenIDFollowsTheCreationMode)
{
    // A non-zero ID is used as given, while zero, as in the other calls, asks for the next runtime
    // ID.
    Object* normal = Object::Produce(TypeOf<TestCircle>(), TypeOf<TestCircle>(), 1001, kMemBaseObject,
        kCreateObjectDefault);
    ASSERT_NE(nullptr, normal);
    EXPECT_EQ(1001, normal->GetInstanceID());
    EXPECT_TRUE(InMap(1001));

    // An object made for the loading thread carries its ID but cannot be found by it until
    // AddToMapsLocked enters it.
    Object* loaded = Object::Produce(TypeOf<TestCircle>(), TypeOf<TestCircle>(), 1003, kMemBaseObject,
        kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(1003, loaded->GetInstanceID());
    EXPECT_FALSE(InMap(1003));
    Object::AddToMapsLocked(loaded);
    EXPECT_TRUE(InMap(1003));

    // IDs that have an object in memory are overwritten with 0 and the others are kept: {1001,
    // 1003, 1005} becomes {0, 0, 1005}.
    int32_t ids[] = {1001, 1003, 1005};
    Object::ClearInstanceIDsInMemory(ids, 3);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ(1005, ids[2]);

    // The no-lock mode is for a caller that already holds the creation lock. The object is still
    // entered into the map before Produce returns.
    Object::LockObjectCreation();
    Object* noLock = Object::Produce(TypeOf<TestCircle>(), TypeOf<TestCircle>(), 0, kMemBaseObject,
        kCreateObjectDefaultNoLock);
    Object::UnlockObjectCreation();
    ASSERT_NE(nullptr, noLock);
    EXPECT_TRUE(InMap(noLock->GetInstanceID()));

    Object::DestroyObject(normal);
    Object::DestroyObject(loaded);
    Object::DestroyObject(noLock);
    EXPECT_FALSE(InMap(1001));
    EXPECT_FALSE(InMap(1003));
}

TEST_F(ObjectTest, EnteringAnObjectUnderATakenIDReplacesTheMapEntry)
{
    // The second object is made in the loading mode and so stays out of the map, which lets two
    // live objects carry ID 3101 until it is entered below.
    Object* first = Object::Produce(TypeOf<TestCircle>(), TypeOf<TestCircle>(), 3101, kMemBaseObject,
        kCreateObjectDefault);
    Object* second = Object::Produce(TypeOf<TestCircle>(), TypeOf<TestCircle>(), 3101, kMemBaseObject,
        kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const size_t before = Object::GetInstanceIDToObjectMap()->size();
    Object::AddToMapsLocked(second);
    // The size is unchanged because the entry for 3101 now points to the second object; no entry
    // was added.
    EXPECT_EQ(before, Object::GetInstanceIDToObjectMap()->size());
    EXPECT_EQ(second, Object::IDToPointerThreadSafe(3101, false));
    // The per-class sets hold objects, not IDs, so both stay listed though only one can be found
    // by ID.
    EXPECT_TRUE(InTypeSet(first));
    EXPECT_TRUE(InTypeSet(second));
    // This removes the map entry, and the first object does not get it back. It remains in its
    // class set until it is destroyed itself.
    Object::DestroyObject(second);
    EXPECT_FALSE(InMap(3101));
    EXPECT_TRUE(InTypeSet(first));
    Object::DestroyObject(first);
    EXPECT_FALSE(InTypeSet(first));
}

TEST(InstanceIDMap, FindsEveryIDOfDenseStridedAndExtremePatternsThroughGrowthAndRemoval)
{
    // Dense runs share buckets and strided IDs land on the same run offset: each pattern must
    // still give one entry per ID.
    std::vector<int32_t> ids;
    // Runs from -12 down to -6010 in steps of two, the way runtime IDs are handed out.
    for (int32_t i = 0; i < 3000; ++i)
        ids.push_back(-12 - 2 * i);
    for (int32_t i = 0; i < 500; ++i)
        ids.push_back(1 + 2 * i);
    // From 100064 to 119136 in steps of 64, so the low six bits are the same in each of them.
    for (int32_t i = 1; i < 300; ++i)
        ids.push_back(i * 64 + 100000);
    // These differ only from bit 22 upwards; the low 22 bits always hold 6. A hash that used just
    // the low bits would put them all in one place.
    for (int32_t i = 1; i < 300; ++i)
        ids.push_back(int32_t(uint32_t(i) << 22) | 6);
    // The limits of the type and the values around zero. The patterns do not overlap, so all 4104
    // IDs are distinct and each insertion below must succeed.
    for (int32_t id : {INT32_MIN, INT32_MAX, 0, -1, -2, 2})
        ids.push_back(id);
    // Makes a pointer that is only compared, never followed. Going through uint32_t keeps negative
    // IDs distinct, and adding 16 keeps ID 0 from giving null: 0 gives 16 and -1 gives
    // 0x1000000000.
    auto valueOf = [](int32_t id) { return reinterpret_cast<Object*>(uintptr_t(uint32_t(id)) * 16 + 16); };

    InstanceIDToObjectMap map(kMemBaseObject);
    for (int32_t id : ids)
        EXPECT_TRUE(map.emplace_entry(id, valueOf(id)).second) << id;
    ASSERT_EQ(ids.size(), map.size());
    for (int32_t id : ids)
    {
        auto* entry = map.find_value(id);
        ASSERT_NE(nullptr, entry) << id;
        EXPECT_EQ(valueOf(id), entry->second) << id;
    }
    // Removes the entries at even positions. Those at odd positions must still be found although
    // neighbours they may share a bucket with are gone.
    for (size_t i = 0; i < ids.size(); i += 2)
        EXPECT_EQ(1u, map.erase(ids[i])) << ids[i];
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(i % 2 == 1, map.contains(ids[i])) << ids[i];
    // A true result means the entry was really inserted, so the removal left no trace of the old
    // one.
    for (size_t i = 0; i < ids.size(); i += 2)
        EXPECT_TRUE(map.emplace_entry(ids[i], valueOf(ids[i])).second) << ids[i];
    EXPECT_EQ(ids.size(), map.size());
    // Iteration is checked on its own: the right count together with the right values shows that
    // it neither skips entries nor stops early.
    size_t visited = 0;
    for (const auto& entry : map)
    {
        EXPECT_EQ(valueOf(entry.first), entry.second);
        ++visited;
    }
    EXPECT_EQ(ids.size(), visited);
}

TEST_F(ObjectTest, MistypedLoadingProductLeavesTheRegisteredObjectAlone)
{
    Object* live = Object::Produce(TypeOf<TestCircle>(), TypeOf<TestCircle>(), 3001, kMemBaseObject,
        kCreateObjectDefault);
    ASSERT_NE(nullptr, live);
    // Same ID, wrong class, never entered into the maps: destroying it must not unregister `live`.
    EXPECT_EQ(nullptr,
        Object::Produce(TypeOf<TestSquare>(), TypeOf<TestCircle>(), 3001, kMemBaseObject,
            kCreateObjectFromNonMainThread));
    // The refused circle had the same ID and the same class as `live`, so a removal that went by
    // ID alone would have taken this entry out of the map.
    EXPECT_EQ(live, Object::IDToPointerThreadSafe(3001, false));
    EXPECT_TRUE(InTypeSet(live));
    Object::DestroyObject(live);
}

TEST_F(ObjectTest, FindObjectsOfTypeCoversDerivedClasses)
{
    // The shapes get falling IDs in this order, so the cube's is the lowest. The exact counts
    // below also need earlier tests to have destroyed their shapes.
    TestCircle* circle = NewTestObject<TestCircle>();
    TestSquare* square = NewTestObject<TestSquare>();
    TestCube* cube = NewTestObject<TestCube>();
    TestLoner* loner = NewTestObject<TestLoner>();

    dynamic_array<Object*> shapes(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<TestShape>(), shapes);
    ASSERT_EQ(3u, shapes.size());
    // Sorted by ID ascending: the latest (most negative) first.
    EXPECT_EQ(cube, shapes[0]);
    EXPECT_EQ(square, shapes[1]);
    EXPECT_EQ(circle, shapes[2]);

    dynamic_array<int32_t> squareIDs(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<TestSquare>(), squareIDs);
    ASSERT_EQ(2u, squareIDs.size());
    EXPECT_EQ(cube->GetInstanceID(), squareIDs[0]);
    EXPECT_EQ(square->GetInstanceID(), squareIDs[1]);

    Object::DestroyObject(square);
    // Emptied before it is used again, so that the size counts this search alone.
    shapes.clear();
    Object::FindObjectsOfType(TypeOf<TestShape>(), shapes);
    EXPECT_EQ(2u, shapes.size());
    EXPECT_FALSE(InTypeSet(square));
    EXPECT_TRUE(InTypeSet(loner));

    // A null type matches nothing; it does not stand for all classes.
    shapes.clear();
    Object::FindObjectsOfType(nullptr, shapes);
    EXPECT_TRUE(shapes.empty());

    Object::DestroyObject(circle);
    Object::DestroyObject(cube);
    Object::DestroyObject(loner);
}

// The same objects made in two allocation layouts (blocks and other objects allocated between them) are found
// in the same order: by instance ID, whatever their addresses.
TEST_F(ObjectTest, FindObjectsOfTypeOrderDoesNotDependOnTheAllocationLayout)
{
    constexpr int kCount = 16;
    std::vector<std::vector<int>> orders;
    for (int layout = 0; layout < 2; ++layout)
    {
        std::vector<Object*> made, padding;
        std::vector<void*> blocks;
        for (int i = 0; i < kCount; ++i)
        {
            // Layout 0 has no padding. In layout 1, one to three loners and blocks go before each
            // circle: for i = 2 there are three, with blocks of 40, 80 and 120 bytes. The loners
            // also use up IDs, so the circles' IDs have gaps but keep their order.
            for (int p = 0; layout == 1 && p < 1 + i % 3; ++p)
            {
                padding.push_back(NewTestObject<TestLoner>());
                blocks.push_back(LUDEX_MALLOC(kMemBaseObject, size_t(24 + 40 * p + 8 * i)));
            }
            made.push_back(NewTestObject<TestCircle>());
        }
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<TestCircle>(), found);
        ASSERT_EQ(size_t(kCount), found.size());
        // Records each found object as its position in `made`, because pointers and IDs differ
        // between the two rounds and could not be compared. The newest has the lowest ID, so both
        // rounds should give 15, 14 and so on down to 0.
        std::vector<int> order;
        for (Object* o : found)
            order.push_back(int(std::find(made.begin(), made.end(), o) - made.begin()));
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_LT(found[i - 1]->GetInstanceID(), found[i]->GetInstanceID());
        dynamic_array<int32_t> ids(kMemTempAlloc);
        Object::FindInstanceIDsOfType(TypeOf<TestCircle>(), ids);
        ASSERT_EQ(found.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(found[i]->GetInstanceID(), ids[i]);
        orders.push_back(order);
        // The circles must go before the next round, or its search would find 32 objects instead
        // of 16.
        for (Object* o : made)
            Object::DestroyObject(o);
        for (Object* o : padding)
            Object::DestroyObject(o);
        for (void* block : blocks)
            LUDEX_FREE(kMemBaseObject, block);
    }
    EXPECT_EQ(orders[0], orders[1]);
}

TEST_F(ObjectTest, DestroyDetachesTheManagedWrapper)
{
    // The managed runtime has to run before an assembly can be looked up in it.
    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    ScriptingImagePtr image = FromOstrel(ostrel_api_assembly_image(ostrel_api_find_assembly("ObjectModelTests.dll")));
    ScriptingClassPtr klass = ScriptingApi::FindClassInImage(image, "ObjectModelTests", "ManagedWrapper");
    ASSERT_NE(nullptr, klass);

    TestCircle* circle = NewTestObject<TestCircle>();
    ScriptingObjectPtr wrapper = ScriptingApi::NewObject(klass);
    // The link has two halves: the wrapper holds the native pointer and the object holds a strong
    // handle to the wrapper. Both are set here, as neither call is relied on to do the other's
    // part.
    ScriptingObjectSetNativePtr(wrapper, circle);
    circle->SetCachedScriptingObject(wrapper);
    EXPECT_EQ(wrapper, circle->GetCachedScriptingObject());
    EXPECT_EQ(GCHANDLE_STRONG, circle->GetMonoReference().GetWeakness());

    Object::DestroyObject(circle);
    // The wrapper outlives the object, so its pointer is cleared; managed code that still holds it
    // then sees null, not freed memory.
    EXPECT_EQ(nullptr, ScriptingObjectGetNativePtr(wrapper));

    // Without a wrapper nothing is touched.
    TestCircle* plain = NewTestObject<TestCircle>();
    EXPECT_FALSE(plain->GetMonoReference().HasTarget());
    Object::DestroyObject(plain);
}

TEST_F(ObjectTest, ExecutionRestrictionsNest)
{
    // Each call replaces the whole value and returns the one before it. Nesting works by passing
    // that value back in reverse order: `inner` restores the first setting and `outer` the state
    // before the test.
    const uint32_t outer = SetExecutionRestrictions(kExecutionRestrictionInsideAwakeOrValidate);
    const uint32_t inner = SetExecutionRestrictions(kExecutionRestrictionInsideAwakeOrValidate | 1);
    EXPECT_EQ(uint32_t(kExecutionRestrictionInsideAwakeOrValidate), inner);
    EXPECT_EQ(uint32_t(kExecutionRestrictionInsideAwakeOrValidate | 1), SetExecutionRestrictions(inner));
    EXPECT_EQ(uint32_t(kExecutionRestrictionInsideAwakeOrValidate), SetExecutionRestrictions(outer));
    EXPECT_EQ(outer, GetExecutionRestrictions());
}

TEST_F(ObjectTest, ConstructedObjectFlags)
{
    TestLoner* loner = NewTestObject<TestLoner>();
    EXPECT_EQ(kMemBaseObject.identifier, loner->GetMemoryLabel().identifier);
    // Only seven bits are kept, so 0xFF reads back as 0x7F. That includes the bit of value 4,
    // whereas 3 sets only the two bits below it.
    loner->SetHideFlags(0xFF);
    EXPECT_EQ(0x7Fu, loner->GetHideFlags());
    EXPECT_TRUE(Object::HasHideFlagValue4(loner));
    loner->SetHideFlags(3);
    EXPECT_FALSE(Object::HasHideFlagValue4(loner));
    EXPECT_FALSE(loner->IsPersistent());
    EXPECT_STREQ("", loner->GetName());
    // Reads the ID from raw memory, so that code working with the published offset gets the same
    // value as the accessor.
    const char* base = reinterpret_cast<const char*>(loner);
    EXPECT_EQ(loner->GetInstanceID(), *reinterpret_cast<const int32_t*>(base + Object::GetInstanceIDOffset()));
    Object::DestroyObject(loner);
}

namespace
{
    // Serves positive IDs from a table of objects "in files".
    class FakePersistentManager : public PersistentManager
    {
    public:
        FakePersistentManager() : PersistentManager(kMemSerialization) {}
        // The table has this one entry. The manager does not own the object; the test that
        // produced it destroys it.
        Object* stored = nullptr;
        int32_t storedID = 0;
        int reads = 0;
        int unpersisted = 0;

        int32_t RegisterFileReference(const ExternalReference&, int32_t) override { return -1; }
        int32_t PathToFileIndex(const core::string&, bool) override { return -1; }
        core::string FileIndexToPath(int32_t) const override { return core::string(); }
        ExternalReference FileIndexToReference(int32_t) const override { return ExternalReference(); }

        // Counts every call, including misses. A hit also enters the object into the map, so the
        // next handle to it resolves from memory and `reads` stays the same. The check before that
        // avoids entering it twice.
        Object* LoadObjectForLookup(int32_t id) override
        {
            ++reads;
            if (id != storedID || !stored)
                return nullptr;
            if (!Object::GetInstanceIDToObjectMap()->contains(id))
                Object::AddToMapsLocked(stored);
            return stored;
        }
        Object* GetOrProduceObject(int32_t id, int32_t) override { return LoadObjectForLookup(id); }
        Object* FindCompletedObject(int32_t id) override { return id == storedID ? stored : nullptr; }
        bool IsObjectAvailable(int32_t id) override { return id == storedID; }
        void MakeObjectUnpersistent(int32_t id, int32_t) override
        {
            ++unpersisted;
            // The map is asked first, so operator[] is used only for an ID that has an entry.
            if (Object* o = Object::GetInstanceIDToObjectMap()->contains(id)
                    ? (*Object::GetInstanceIDToObjectMap())[id]
                    : nullptr)
                Object::SetIsPersistent(o, false);
        }
        void InstanceIDToStoredRef(int32_t id, LocalSerializedObjectIdentifier& l) override
        {
            l = LocalSerializedObjectIdentifier();
            if (id == storedID)
            {
                l.localSerializedFileIndex = 1;
                // Needs more than 32 bits: a path ID cut to its low half would read back as 1 and
                // fail the comparison in InstanceIDFromStoredRef.
                l.localIdentifierInFile = 0x100000001LL;
            }
        }
        void InstanceIDFromStoredRef(int32_t, const LocalSerializedObjectIdentifier& l, int32_t& id, int32_t) override
        {
            id = l.localSerializedFileIndex == 1 && l.localIdentifierInFile == 0x100000001LL ? storedID : 0;
        }
    };
}

TEST_F(ObjectTest, HandlesOfObjectsNotInMemoryAskThePersistentManager)
{
    FakePersistentManager pm;
    // The manager is a local object, so the pointer set here has to be taken back before the test
    // returns.
    SetPersistentManager(&pm);
    pm.storedID = 2001;
    // Made in the loading mode to stay out of the map, so the first handle has to go to the
    // manager.
    pm.stored = Object::Produce(TypeOf<TestCircle>(), TypeOf<TestCircle>(), 2001, kMemBaseObject,
        kCreateObjectFromNonMainThread);
    Object::SetIsPersistent(pm.stored, true);

    EXPECT_EQ(pm.stored, static_cast<Object*>(PPtr<Object>::FromInstanceID(2001)));
    EXPECT_EQ(1, pm.reads);
    // The first lookup entered the object into the map, so this one finds it in memory and the
    // manager is not asked again.
    EXPECT_EQ(pm.stored, static_cast<Object*>(PPtr<Object>::FromInstanceID(2001)));
    EXPECT_EQ(1, pm.reads);
    // Negative IDs are never loaded.
    EXPECT_EQ(nullptr, Object::IDToPointer(-2001));
    EXPECT_EQ(nullptr, static_cast<Object*>(PPtr<Object>::FromInstanceID(-999999)));
    EXPECT_EQ(1, pm.reads);

    // With persistent references a handle is stored as {file index, path ID} and read back through
    // the persistent manager.
    TestNamedAsset* asset = NewTestObject<TestNamedAsset>();
    asset->shape = PPtr<TestShape>::FromInstanceID(2001);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(TransferInstructionFlags::PersistentReferences);
    write.GetCachedWriter().InitWrite(sink);
    asset->VirtualTransfer(write);
    ASSERT_TRUE(write.GetCachedWriter().CompleteWriting());
    // Four bytes for the empty name, four for the value, four for the file index and eight for the
    // path ID make 20. The reference therefore starts at byte 8 and its path ID at byte 12.
    ASSERT_EQ(20u, bytes.size());
    int32_t fileIndex;
    int64_t pathID;
    std::memcpy(&fileIndex, bytes.data() + 8, 4);
    // Copied bytewise because offset 12 is not a multiple of eight.
    std::memcpy(&pathID, bytes.data() + 12, 8);
    EXPECT_EQ(1, fileIndex);
    EXPECT_EQ(0x100000001LL, pathID);
    // Emptied first, so the ID checked after reading can only have come from the stream.
    asset->shape = PPtr<TestShape>();
    MemoryCacheReader source(bytes);
    StreamedReadTransfer read(TransferInstructionFlags::PersistentReferences, asset->GetMemoryLabel());
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    asset->VirtualTransfer(read);
    EXPECT_EQ(2001, asset->shape.GetInstanceID());
    Object::DestroyObject(asset);

    // Destroying an object still marked persistent makes the manager release it, exactly once.
    Object::DestroyObject(pm.stored);
    EXPECT_EQ(1, pm.unpersisted);
    pm.stored = nullptr;
    SetPersistentManager(nullptr);
}

TEST_F(ObjectTest, ConcurrentProduceAndDestroyKeepTheMapConsistent)
{
    const size_t before = Object::GetInstanceIDToObjectMap()->size();
    std::atomic<int> failures{0};
    // Each thread makes and destroys 200 times 8 cubes, 3200 objects in all. Holding eight at a
    // time keeps entries of both threads in the map together.
    auto work = [&failures]() {
        for (int round = 0; round < 200; ++round)
        {
            Object* objects[8];
            for (Object*& o : objects)
                o = Object::Produce(TypeOf<TestShape>(), TypeOf<TestCube>(), 0, kMemBaseObject, kCreateObjectDefault);
            for (Object* o : objects)
            {
                // The null check comes first because the lookup reads the ID from the object.
                if (!o || Object::FindInstanceIDInMemory(o->GetInstanceID(), true) != o)
                    ++failures;
                Object::DestroyObject(o);
            }
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(0, failures.load());
    // Both threads have been joined, so the size can be read without a lock. It matches only if
    // each object's entry was removed again.
    EXPECT_EQ(before, Object::GetInstanceIDToObjectMap()->size());
}

namespace
{
    // Hands the loading thread an object it produced and the main thread has not integrated yet.
    class QueuedObjectPersistentManager : public FakePersistentManager
    {
    public:
        // Unlike the base class, this neither counts nor enters the object into the map; entering
        // it is the main thread's part in the test below.
        Object* GetOrProduceObject(int32_t id, int32_t) override { return id == storedID ? stored : nullptr; }
    };
}

// The loading thread resolves a typed reference to an object while the main thread integrates it
// (storing its class index again) and changes its other flags. Under TSan any unsynchronised access
// to the flags word is reported, however the two loops interleave.
TEST(ObjectConcurrent, TypedReferenceResolvesWhileTheObjectIsIntegrated)
{
    EnsureObjectModelStarted();
    QueuedObjectPersistentManager pm;
    SetPersistentManager(&pm);
    pm.storedID = 5001;
    pm.stored = Object::Produce(TypeOf<TestShape>(), TypeOf<TestCircle>(), 5001, kMemBaseObject,
        kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, pm.stored);

    std::atomic<bool> started{false};
    // A plain int is enough: only the loading thread writes it, and the main thread reads it after
    // the join.
    int wrong = 0;
    std::thread loading([&] {
        started.store(true);
        // The object is a circle, so asking for a shape keeps ID 5001 and asking for a square
        // gives 0. Both answers depend on the class index that the main thread keeps storing
        // again.
        for (int i = 0; i < 20000; ++i)
            if (ResolveTypedReference(5001, TypeOf<TestShape>(), true) != 5001 ||
                ResolveTypedReference(5001, TypeOf<TestSquare>(), true) != 0)
                ++wrong;
    });
    // Waits until the other thread runs, so that the two loops have a chance to overlap.
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < 2000; ++i)
    {
        {
            // AddToMapsWithType is called with the object lock held by the caller. The flag
            // changes after it are made outside the lock.
            Mutex::AutoLock lock(Object::GetObjectLock());
            Object::AddToMapsWithType(pm.stored);
        }
        // The values change from round to round: i = 5 gives hide flags 5, protected on and
        // persistent off.
        pm.stored->SetHideFlags(uint32_t(i) & 0x7F);
        pm.stored->SetProtected((i & 1) != 0);
        Object::SetIsPersistent(pm.stored, (i & 2) != 0);
    }
    loading.join();
    EXPECT_EQ(0, wrong);
    // The class index and the memory label must have come through all the flag changes unaltered.
    EXPECT_EQ(TypeOf<TestCircle>()->runtimeTypeIndex, pm.stored->GetRuntimeTypeIndex());
    EXPECT_EQ(kMemBaseObject.identifier, pm.stored->GetMemoryLabel().identifier);

    // The last round, i = 1999, leaves the object persistent. Clearing that first means the
    // destroy has nothing to ask of the manager.
    Object::SetIsPersistent(pm.stored, false);
    Object::DestroyObject(pm.stored);
    pm.stored = nullptr;
    SetPersistentManager(nullptr);
}

namespace
{
    struct EventLog
    {
        int calls = 0;
        int lastCode = -1;
        Object* lastSender = nullptr;
    };

    void RecordEvent(void* userData, Object* sender, int32_t code)
    {
        EventLog* log = static_cast<EventLog*>(userData);
        ++log->calls;
        log->lastCode = code;
        log->lastSender = sender;
    }

    // Removes itself while the event is being delivered, so the walk over the listeners has to
    // cope with an entry vanishing under it.
    void RemoveSelfOnEvent(void* userData, Object* sender, int32_t)
    {
        ++static_cast<EventLog*>(userData)->calls;
        sender->RemoveEvent(RemoveSelfOnEvent, userData);
    }
}

TEST_F(ObjectTest, EventListenersHearInvocationsAndTheDestroy)
{
    Object* circle = Object::Produce(TypeOf<TestCircle>(), TypeOf<TestCircle>(), 0, kMemBaseObject,
        kCreateObjectDefault);
    ASSERT_NE(nullptr, circle);
    // Two of the three share a callback, so a listener is identified by the function together with
    // its user data. Removing one must leave the other registered.
    EventLog kept, removed, selfRemoving;
    circle->AddEvent(RecordEvent, &kept);
    circle->AddEvent(RecordEvent, &removed);
    circle->AddEvent(RemoveSelfOnEvent, &selfRemoving);
    EXPECT_TRUE(circle->HasEvent(RecordEvent, &removed));
    circle->RemoveEvent(RecordEvent, &removed);
    EXPECT_FALSE(circle->HasEvent(RecordEvent, &removed));

    circle->InvokeEvent(kBecameVisibleEvent);
    EXPECT_EQ(1, kept.calls);
    EXPECT_EQ(kBecameVisibleEvent, kept.lastCode);
    EXPECT_EQ(circle, kept.lastSender);
    EXPECT_EQ(0, removed.calls);
    EXPECT_EQ(1, selfRemoving.calls);
    EXPECT_FALSE(circle->HasEvent(RemoveSelfOnEvent, &selfRemoving));

    Object::DestroyObject(circle);
    // The second call is the destroy event, sent without an InvokeEvent from the test. The
    // listener that removed itself stays at one call.
    EXPECT_EQ(2, kept.calls);
    EXPECT_EQ(kWillDestroyEvent, kept.lastCode);
    EXPECT_EQ(1, selfRemoving.calls);
}

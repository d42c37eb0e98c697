// The type registry: depth-first numbering with siblings in name order, the range test,
// placeholders, name lookups, conflicts, static functions and the engine's own classes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Testing/LogCapture.h"

using namespace ObjectModelTests;

namespace
{
    // Tags for descriptors that only a local registry sees.
    struct Root;
    // These types are never defined. They serve only as template arguments, each selecting its own
    // TypeContainer descriptor.
    struct Zebra;
    struct Apple;
    struct Mango;
    struct AppleSeed;
    struct AppleCore;
    struct Floating;

    // Fills in the fields that the tests share. Attributes and static functions keep the record's
    // defaults unless the caller sets them afterwards, as for Mango below.
    ClassRegistration Record(ClassDescriptor* destination, const ClassDescriptor* base, const char* name, int32_t id,
        bool abstract = false)
    {
        ClassRegistration r;
        r.destination = destination;
        r.base = base;
        r.className = name;
        r.persistentTypeID = id;
        r.isAbstract = abstract;
        r.moduleName = "Core";
        return r;
    }

    // The address of this constant identifies the attribute, not its value. The set and the class
    // attribute list must therefore both point at this same object.
    const int kFruitAttribute = 0;
    RuntimeTypeAttributeSet s_FruitClasses(&kFruitAttribute);
    const ClassAttribute kFruit[] = {{&kFruitAttribute, nullptr}};

    class LocalTypeTree : public ::testing::Test
    {
    protected:
        // Declared before the registry, which is constructed with a reference to it; members are
        // initialized in declaration order.
        RuntimeTypeArray types;
        TypeManager registry{types};
        // The descriptors are static and outlive a test, while the registry and its type array are
        // new each time. SetUp therefore registers all of them again for every test.
        ClassDescriptor* root = &TypeContainer<Root>::rtti;
        ClassDescriptor* zebra = &TypeContainer<Zebra>::rtti;
        ClassDescriptor* apple = &TypeContainer<Apple>::rtti;
        ClassDescriptor* mango = &TypeContainer<Mango>::rtti;
        ClassDescriptor* seed = &TypeContainer<AppleSeed>::rtti;
        ClassDescriptor* core = &TypeContainer<AppleCore>::rtti;
        ClassDescriptor* floating = &TypeContainer<Floating>::rtti;

        void SetUp() override
        {
            // Registered out of name order on purpose.
            registry.RegisterType(Record(zebra, root, "Zebra", 30));
            // Its base Apple is registered only later, and Root comes after Zebra. A record may
            // thus name a base that the registry has not seen yet.
            registry.RegisterType(Record(seed, apple, "AppleSeed", 21));
            registry.RegisterType(Record(root, nullptr, "Root", 0, true));
            ClassRegistration mangoRecord = Record(mango, root, "Mango", 40);
            mangoRecord.attributes = kFruit;
            mangoRecord.attributeCount = 1;
            registry.RegisterType(mangoRecord);
            registry.RegisterType(Record(apple, root, "Apple", 20, true));
            registry.RegisterType(Record(core, apple, "AppleCore", 22));
            // A pseudo-type has no base, so it forms a root of its own instead of joining Root's
            // subtree.
            registry.RegisterPseudoType(100, floating, "Floating", "");
            // Has to follow all registrations, because the order of the numbers depends on the
            // complete set of names and bases.
            registry.BuildRuntimeTypeTable();
        }
    };
}

TEST_F(LocalTypeTree, ClassesAreNumberedDepthFirstWithSiblingsInNameOrder)
{
    // Root, Apple, AppleCore, AppleSeed, Mango, Zebra, then the pseudo-type root.
    const ClassDescriptor* expected[] = {root, apple, core, seed, mango, zebra, floating};
    ASSERT_EQ(7u, types.count);
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(expected[i], types.types[i]) << i;
        EXPECT_EQ(i, expected[i]->runtimeTypeIndex);
    }
    // The count includes the class itself. Root covers indices 0 to 5, so 6; Apple covers itself,
    // AppleCore and AppleSeed, so 3; a leaf has 1.
    EXPECT_EQ(6u, root->descendantCount);
    EXPECT_EQ(3u, apple->descendantCount);
    EXPECT_EQ(1u, seed->descendantCount);
    EXPECT_EQ(1u, floating->descendantCount);
}

// A class derives from a base if its index lies in the base's range. Apple has index 1 and count
// 3, so its range is 1 to 3: AppleSeed at 3 is inside, Mango at 4 is not. Floating at 6 lies just
// past Root's range of 0 to 5.
TEST_F(LocalTypeTree, DerivedFromIsTheRangeTest)
{
    struct Case
    {
        const ClassDescriptor* type;
        const ClassDescriptor* base;
        bool derived;
    } cases[] = {
        {seed, apple, true},
        {core, apple, true},
        {apple, apple, true},
        {seed, root, true},
        {zebra, root, true},
        {mango, apple, false},
        {apple, seed, false},
        {root, apple, false},
        {floating, root, false},
        {root, floating, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.derived, c.type->IsDerivedFrom(c.base)) << c.type->className << " / " << c.base->className;

    // An unregistered descriptor matches nothing and nothing matches it.
    ClassDescriptor unregistered;
    EXPECT_FALSE(seed->IsDerivedFrom(&unregistered));
    EXPECT_FALSE(unregistered.IsDerivedFrom(root));
}

TEST_F(LocalTypeTree, AttributeSetsHoldTheClassesCarryingTheAttribute)
{
    // Only the class that carries the attribute is in the set; its base Root does not gain it.
    EXPECT_TRUE(s_FruitClasses.Contains(mango));
    EXPECT_FALSE(s_FruitClasses.Contains(apple));
    EXPECT_FALSE(s_FruitClasses.Contains(root));
}

TEST_F(LocalTypeTree, FindAllDerivedTypesListsTheSubtreeInIndexOrder)
{
    dynamic_array<const ClassDescriptor*> all(kMemTempAlloc);
    // The starting class is part of its own result, and with false as the last argument the
    // abstract Apple is listed too.
    registry.FindAllDerivedTypes(apple, all, false);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(apple, all[0]);
    EXPECT_EQ(core, all[1]);
    EXPECT_EQ(seed, all[2]);

    dynamic_array<const ClassDescriptor*> concrete(kMemTempAlloc);
    registry.FindAllDerivedTypes(root, concrete, true);
    // Of the six classes under Root, Root and Apple are abstract and drop out, leaving AppleCore,
    // AppleSeed, Mango and Zebra. Floating is not in the subtree at all.
    EXPECT_EQ(4u, concrete.size());
    for (const ClassDescriptor* t : concrete)
        EXPECT_FALSE(t->isAbstract);
}

TEST_F(LocalTypeTree, UnknownIDsGetOnePlaceholderEach)
{
    // The two lookups differ: Find answers null for an unknown ID, while PersistentTypeIDToType
    // creates a placeholder and returns the same one for that ID from then on.
    EXPECT_EQ(nullptr, registry.FindTypeByPersistentTypeID(555));
    const ClassDescriptor* p = registry.PersistentTypeIDToType(555);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p, registry.PersistentTypeIDToType(555));
    EXPECT_NE(p, registry.PersistentTypeIDToType(556));
    // Still null after the placeholder exists, so Find can be used to ask whether a real class is
    // registered.
    EXPECT_EQ(nullptr, registry.FindTypeByPersistentTypeID(555));
    EXPECT_STREQ("[UNREGISTERED]", p->className);
    EXPECT_STREQ("undefined", p->moduleName);
    EXPECT_EQ(555, p->persistentTypeID);
    EXPECT_EQ(-1, p->size);
    EXPECT_EQ(nullptr, p->factory);
    EXPECT_EQ(nullptr, p->base);
    // The placeholder gets no place in the numbering, so the range test below must reject it for
    // every base, Root included.
    EXPECT_EQ(ClassDescriptor::kUndefinedRuntimeTypeIndex, p->runtimeTypeIndex);
    EXPECT_FALSE(p->IsDerivedFrom(root));
}

TEST_F(LocalTypeTree, ConcurrentPlaceholderRequestsAgree)
{
    // Each thread fills its own vector, sized beforehand, so the registry is the only thing they
    // share. Both request the same IDs in the same order to make them meet on the creation of a
    // placeholder.
    std::vector<const ClassDescriptor*> a(200), b(200);
    std::thread t1([&] {
        for (int i = 0; i < 200; ++i)
            a[i] = registry.PersistentTypeIDToType(7000 + i);
    });
    std::thread t2([&] {
        for (int i = 0; i < 200; ++i)
            b[i] = registry.PersistentTypeIDToType(7000 + i);
    });
    t1.join();
    t2.join();
    for (int i = 0; i < 200; ++i)
    {
        // Equal pointers mean that one placeholder was made per ID, whichever thread asked first.
        EXPECT_EQ(a[i], b[i]);
        EXPECT_EQ(7000 + i, a[i]->persistentTypeID);
    }
}

TEST_F(LocalTypeTree, NameLookupIsExactOrCaseInsensitive)
{
    EXPECT_EQ(mango, registry.ClassNameToType("Mango", false));
    EXPECT_EQ(nullptr, registry.ClassNameToType("mango", false));
    EXPECT_EQ(mango, registry.ClassNameToType("mANGO", true));
    // One letter too many must not match, so ignoring case does not loosen the comparison to a
    // prefix test.
    EXPECT_EQ(nullptr, registry.ClassNameToType("Mangos", true));
    EXPECT_EQ(nullptr, registry.ClassNameToType(nullptr, true));
}

TEST_F(LocalTypeTree, DuplicateIDIsReportedAndTheLaterClassWins)
{
    ClassDescriptor other;
    LogCapture capture;
    ScopedFatalActionCounter fatal;
    // ID 40 now has two holders, the registered Mango and the reserved name OldMango. Registering
    // Papaya conflicts with both, which gives two messages and a fatal count of 2; the reservation
    // itself adds none.
    registry.ReservePersistentTypeID(40, "OldMango");
    registry.RegisterType(Record(&other, root, "Papaya", 40));
    EXPECT_TRUE(capture.Contains(
        "ClassID 40 (Papaya) conflicts with that of another class (Mango). Please resolve the conflict."));
    EXPECT_TRUE(capture.Contains(
        "ClassID 40 (Papaya) conflicts with that of another class (OldMango). Please resolve the conflict."));
    // The conflict is reported, but the registration still goes through, so the ID now leads to
    // the new descriptor.
    EXPECT_EQ(&other, registry.FindTypeByPersistentTypeID(40));
    ASSERT_FALSE(capture.Entries().empty());
    EXPECT_EQ("Runtime/BaseClasses/TypeManager", capture.Entries()[0].file);
    EXPECT_EQ(0x8011, capture.Entries()[0].mode);
    EXPECT_EQ(2, fatal.Count());
}

namespace
{
    // The hooks are plain functions without a context argument, so they reach the test's list
    // through this pointer. It is set only while the test calls them. Initializers log 1 and 2,
    // the post-initializer 20, and cleanups the negative numbers.
    std::vector<int>* g_Calls = nullptr;
    void InitA()
    {
        g_Calls->push_back(1);
    }
    void InitB()
    {
        g_Calls->push_back(2);
    }
    void PostB()
    {
        g_Calls->push_back(20);
    }
    void CleanA()
    {
        g_Calls->push_back(-1);
    }
    void CleanB()
    {
        g_Calls->push_back(-2);
    }
}

TEST(TypeManagerStaticFunctions, RunInIDOrderAndCleanUpInReverse)
{
    RuntimeTypeArray types;
    TypeManager registry(types);
    ClassDescriptor a, b, c;
    ClassRegistration rb = Record(&b, nullptr, "B", 9);
    rb.staticInitialize = InitB;
    rb.postInitialize = PostB;
    rb.staticCleanup = CleanB;
    ClassRegistration ra = Record(&a, nullptr, "A", 3);
    ra.staticInitialize = InitA;
    ra.staticCleanup = CleanA;
    // Registered as 9, 5, 3, so that registration order cannot pass for ID order. C has no static
    // functions and must simply be skipped.
    registry.RegisterType(rb);
    registry.RegisterType(Record(&c, nullptr, "C", 5));
    registry.RegisterType(ra);

    std::vector<int> calls;
    g_Calls = &calls;
    registry.CallStaticInitializers();
    registry.CallPostInitializers();
    registry.CallStaticCleanups();
    g_Calls = nullptr;
    // A with ID 3 starts before B with ID 9, giving 1, 2; then B's post-initializer logs 20; the
    // cleanups run backwards, B before A, giving -2, -1.
    EXPECT_EQ((std::vector<int>{1, 2, 20, -2, -1}), calls);
}

TEST(EngineTypeRegistry, ObjectRootsTheEngineClasses)
{
    EnsureObjectModelStarted();
    const ClassDescriptor* object = TypeOf<Object>();
    // With Object at index 0, its range runs from 0 to descendantCount - 1, which the checks below
    // depend on.
    EXPECT_EQ(0u, object->runtimeTypeIndex);
    EXPECT_EQ(object, FindTypeByPersistentTypeID(0));
    EXPECT_TRUE(object->isAbstract);
    EXPECT_STREQ("Core", object->moduleName);

    // Every class with Object as an ancestor lies in Object's range.
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    uint32_t objectClasses = 0;
    for (uint32_t i = 0; i < types.count; ++i)
    {
        const ClassDescriptor* t = types.types[i];
        ASSERT_NE(nullptr, t);
        // Follows the base pointers up to the root, which decides ancestry without using the index
        // range. The range test must then agree for each registered type.
        const ClassDescriptor* top = t;
        while (top->base)
            top = top->base;
        if (top == object)
            ++objectClasses;
        EXPECT_EQ(top == object, t->IsDerivedFrom(object)) << t->className;
    }
    // Object is its own top and was counted in the loop, matching a descendantCount that includes
    // the class itself.
    EXPECT_EQ(objectClasses, object->descendantCount);

    // The parameter pseudo-types are roots of their own after Object's subtree.
    const ClassDescriptor* floatType = FindTypeByPersistentTypeID(100002);
    ASSERT_NE(nullptr, floatType);
    EXPECT_STREQ("float", floatType->className);
    // As Object starts at 0, its descendantCount is also the first index past its subtree.
    EXPECT_GE(floatType->runtimeTypeIndex, object->descendantCount);
}

TEST(EngineTypeRegistry, ClassFromAnUnreferencedSourceFileIsRegistered)
{
    EnsureObjectModelStarted();
    // EditorExtension.cpp holds only its registration; no other file refers to anything in it.
    const ClassDescriptor* t = FindTypeByPersistentTypeID(18);
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("EditorExtension", t->className);
    EXPECT_EQ(TypeOf<Object>(), t->base);
    EXPECT_TRUE(t->isAbstract);
    EXPECT_EQ(nullptr, t->factory);
    // A defined index shows that the class was numbered with the others, not merely recorded under
    // its ID.
    EXPECT_NE(ClassDescriptor::kUndefinedRuntimeTypeIndex, t->runtimeTypeIndex);

    const ClassDescriptor* named = FindTypeByPersistentTypeID(130);
    ASSERT_NE(nullptr, named);
    // Checks the class from the other side too: a derived class falls inside its index range, so
    // it is properly linked as a base.
    EXPECT_TRUE(named->IsDerivedFrom(t));
}

TEST(EngineTypeRegistry, LookupByNameAndPlaceholders)
{
    EnsureObjectModelStarted();
    EXPECT_EQ(TypeOf<NamedObject>(), TypeManager::Get().ClassNameToType("NamedObject", false));
    EXPECT_EQ(nullptr, TypeManager::Get().ClassNameToType("namedobject", false));
    // The same lower-case spelling that the exact lookup above rejects is found here, so this call
    // with 1 ignores case.
    EXPECT_EQ(TypeOf<NamedObject>(), FindManagerTypeByName("namedobject", 1));
    EXPECT_EQ(nullptr, FindManagerTypeByName("NoSuchClass", 1));

    EXPECT_EQ(nullptr, FindTypeByPersistentTypeID(424242));
    // The engine-wide lookups follow the same rule as a local registry: the placeholder is stable
    // across calls, yet Find goes on reporting the ID as unknown.
    const ClassDescriptor* p = GetTypeByPersistentTypeID(424242);
    EXPECT_EQ(p, GetTypeByPersistentTypeID(424242));
    EXPECT_EQ(nullptr, FindTypeByPersistentTypeID(424242));
}

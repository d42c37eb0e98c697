// Class and method lookups by name (nested paths, base classes, the logging forms), the record of
// common classes and the module record callbacks.
#include <gtest/gtest.h>

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Testing/LogCapture.h"

using namespace BridgeTests;

namespace
{
    // Checks name lookups against a test assembly and against corlib, then the record of common
    // classes that the manager owns. Each test starts from the fixture's loaded m_Manager. Two of
    // them destroy it to see what is left afterwards, and set the pointer to null because it would
    // otherwise dangle.
    class CommonScriptingClassesTest : public ScriptingBridgeTest
    {
    };

    // Counters for the two callbacks below. They are static because the callbacks are plain
    // function pointers and carry no state of their own.
    int s_Builds = 0;
    int s_Cleanups = 0;
    void BuildRecord()
    {
        ++s_Builds;
    }
    void CleanupRecord()
    {
        ++s_Cleanups;
    }
}

TEST_F(CommonScriptingClassesTest, NestedClassPathsResolveLevelByLevel)
{
    ScriptingClassPtr outer = TestClass("Outer");
    ASSERT_NE(nullptr, outer);
    struct Case
    {
        const char* path;
        const char* expected;  // simple name, null for none
    };
    // Each path is walked from the outer class inwards. "Outer/Inner/Deepest" takes three steps,
    // while "Outer/Deepest" fails at the second because Deepest is nested in Inner.
    const Case cases[] = {
        {"Outer", "Outer"}, {"Outer/Inner", "Inner"}, {"Outer/Inner/Deepest", "Deepest"}, {"Outer/Missing", nullptr},
        {"Outer/Inner/Missing", nullptr}, {"Outer/Deepest", nullptr},  // not a direct nested type
        {"Outer/", "Outer"},                                           // a trailing "/" names the class before it
        {"Outer//Inner", nullptr},                                     // an empty component matches nothing
        {"Missing/Inner", nullptr}, {"outer/Inner", nullptr},          // names are case-sensitive
    };
    // Capturing starts before the loop, so one check after it covers the hits and the misses of
    // every row.
    LogCapture log;
    for (const Case& c : cases)
    {
        ScriptingClassPtr found = Scripting::FindClass(kTestAssembly, "BridgeTests", c.path);
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, found) << c.path;
        else
        {
            ASSERT_NE(nullptr, found) << c.path;
            EXPECT_STREQ(c.expected, ScriptingApi::ClassName(found)) << c.path;
        }
    }
    EXPECT_EQ(0u, log.Count());  // the Find forms are silent

    // The Require form also returns null on a miss but logs one error. The text is the assembly in
    // brackets, then namespace, dot and the path as it was passed, with its "/" kept.
    EXPECT_EQ(nullptr, Scripting::RequireClass(kTestAssembly, "BridgeTests", "Outer/Missing"));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Unable to find type [ScriptingBridgeTests.dll]BridgeTests.Outer/Missing", log.Messages()[0]);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    EXPECT_EQ("Runtime/Scripting/CommonScriptingClasses", log.Entries()[0].file);
}

TEST_F(CommonScriptingClassesTest, MethodsComeFromTheClassOrItsNearestBase)
{
    LogCapture log;
    // Doubler is asked for a method that Calculator declares. The method comes back with
    // Calculator as its class, which shows that the search went on to the base.
    ScriptingMethodPtr baseOnly = Scripting::RequireMethod(kTestAssembly, "BridgeTests", "Doubler", "BaseOnly");
    ASSERT_NE(nullptr, baseOnly);
    EXPECT_EQ(TestClass("Calculator"), ScriptingApi::MethodClass(baseOnly));
    // Method lookups take the same nested class paths as class lookups.
    EXPECT_NE(nullptr, Scripting::FindMethod(kTestAssembly, "BridgeTests", "Outer/Inner", "ToString"));
    EXPECT_EQ(0u, log.Count());

    struct Case
    {
        const char* className;
        const char* methodName;
        const char* message;
    };
    const Case cases[] = {
        // A missing class gives the method message, once, not the type message.
        {"Missing", "Add", "Unable to find method Add in [ScriptingBridgeTests.dll]BridgeTests.Missing"},
        {"Calculator", "Missing", "Unable to find method Missing in [ScriptingBridgeTests.dll]BridgeTests.Calculator"},
    };
    for (const Case& c : cases)
    {
        // Clearing for each row lets the comparison below fix both count and text. Had FindMethod
        // logged too, the list would hold two messages instead of one.
        log.Clear();
        EXPECT_EQ(nullptr, Scripting::FindMethod(kTestAssembly, "BridgeTests", c.className, c.methodName));
        EXPECT_EQ(nullptr, Scripting::RequireMethod(kTestAssembly, "BridgeTests", c.className, c.methodName));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
    }

    log.Clear();
    // The successful lookup comes first and must log nothing. The three misses after it give
    // exactly the three messages compared below, in call order.
    EXPECT_EQ(ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), "System", "String"),
        Scripting::RequireCorlibClass("System", "String"));
    EXPECT_EQ(nullptr, Scripting::RequireCorlibClass("System", "Missing"));
    // Here the class itself is missing, yet the message names the method, as with the assembly
    // lookups above.
    EXPECT_EQ(nullptr, Scripting::RequireCorlibMethod("System", "Missing", "Dispose"));
    EXPECT_EQ(nullptr, Scripting::RequireCorlibMethod("System", "IDisposable", "Missing"));
    EXPECT_EQ(
        (std::vector<std::string>{"Unable to find corlib type System.Missing",
            "Unable to find method Dispose in corlib System.Missing",
            "Unable to find method Missing in corlib System.IDisposable"}),
        log.Messages());
}

TEST_F(CommonScriptingClassesTest, RecordIsFilledOnLoadAndEmptiedByClear)
{
    // This is a reference into the manager's own record and not a copy, so the Clear further down
    // shows through it.
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    EXPECT_EQ(&m_Manager->GetCommonClasses(), &common);
    // Looks a class up directly in the corlib image, giving an expected value that does not come
    // from the record under test.
    auto corlib = [](const char* ns, const char* name) {
        return ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), ns, name);
    };
    struct Member
    {
        ScriptingClassPtr actual;
        const char* ns;
        const char* name;
    };
    const Member members[] = {
        {common.enum_, "System", "Enum"},
        {common.iEnumerator, "System.Collections", "IEnumerator"},
        {common.object, "System", "Object"},
        {common.type, "System", "Type"},
        {common.valueType, "System", "ValueType"},
        {common.attribute, "System", "Attribute"},
        {common.fixedBufferAttribute, "System.Runtime.CompilerServices", "FixedBufferAttribute"},
        {common.intPtr, "System", "IntPtr"},
        {common.uInt16, "System", "UInt16"},
        {common.uInt32, "System", "UInt32"},
        {common.uInt64, "System", "UInt64"},
        {common.int16, "System", "Int16"},
        {common.int32, "System", "Int32"},
        {common.int64, "System", "Int64"},
        {common.boolean, "System", "Boolean"},
        {common.multicastDelegate, "System", "MulticastDelegate"},
        {common.attributeUsageAttribute, "System", "AttributeUsageAttribute"},
        {common.hashtable, "System.Collections", "Hashtable"},
        {common.arrayList, "System.Collections", "ArrayList"},
        {common.dateTime, "System", "DateTime"},
        {common.iDictionary, "System.Collections", "IDictionary"},
        {common.iList, "System.Collections", "IList"},
        {common.sByte, "System", "SByte"},
        {common.byte, "System", "Byte"},
        {common.char_, "System", "Char"},
        {common.string, "System", "String"},
        {common.single, "System", "Single"},
        {common.double_, "System", "Double"},
    };
    for (const Member& m : members)
    {
        // The null check is needed beside the comparison: if a class were missing from corlib,
        // both sides would be null and the comparison alone would pass.
        EXPECT_NE(nullptr, m.actual) << m.name;
        EXPECT_EQ(corlib(m.ns, m.name), m.actual) << m.name;
    }
    // The engine image is the one that holds the engine's Object class, which is a different class
    // from corlib's System.Object in common.object.
    EXPECT_EQ(ScriptingApi::ClassImage(CoreClass("Object")), common.engineImage);
    EXPECT_EQ(common.single, ScriptingApi::ClassElementClass(common.singleArray));
    EXPECT_STREQ("MoveNext", ScriptingApi::MethodName(common.iEnumeratorMoveNext));
    EXPECT_STREQ("get_Current", ScriptingApi::MethodName(common.iEnumeratorGetCurrent));
    EXPECT_STREQ("Dispose", ScriptingApi::MethodName(common.iDisposableDispose));
    // Many classes have a method called Dispose, so the name is not enough and the declaring class
    // is checked as well.
    EXPECT_EQ(corlib("System", "IDisposable"), ScriptingApi::MethodClass(common.iDisposableDispose));

    CommonScriptingClasses::Clear(m_Manager->GetCommonClasses());
    // Reads the record as a plain array of pointers, so that a new member is covered without being
    // listed here. This holds only while every member is the size of a pointer; a smaller or
    // larger field would shift the slots.
    const void* const* slots = reinterpret_cast<const void* const*>(&common);
    for (size_t i = 0; i < sizeof(CommonScriptingClasses) / sizeof(void*); ++i)
        EXPECT_EQ(nullptr, slots[i]) << "member " << i + 1;

    // Without a scripting manager the record is all null as well.
    Object::DestroyObject(m_Manager);
    m_Manager = nullptr;
    // The record is fetched again because common refers to memory inside the manager that was just
    // destroyed.
    const void* const* empty = reinterpret_cast<const void* const*>(&GetCommonScriptingClasses());
    for (size_t i = 0; i < sizeof(CommonScriptingClasses) / sizeof(void*); ++i)
        EXPECT_EQ(nullptr, empty[i]) << "member " << i + 1;
}

TEST_F(CommonScriptingClassesTest, ModuleRecordCallbacksAreRegisteredOnceAndRunWithEachLoad)
{
    // The lists may already hold callbacks of other modules, so the test compares with the counts
    // before it and not with fixed numbers.
    const uint32_t initBefore = GetScriptingClassesInitCallbacks().GetCount();
    const uint32_t cleanupBefore = GetScriptingClassesCleanupCallbacks().GetCount();
    RegisterScriptingClassesCallbacks(&BuildRecord, &CleanupRecord);
    // Registering the same pair again must add nothing: both counts rise by one, not by two. A
    // double entry would build and clean up the record twice for each load.
    RegisterScriptingClassesCallbacks(&BuildRecord, &CleanupRecord);
    EXPECT_EQ(initBefore + 1, GetScriptingClassesInitCallbacks().GetCount());
    EXPECT_EQ(cleanupBefore + 1, GetScriptingClassesCleanupCallbacks().GetCount());

    // Counting starts here, after registration, so that the totals reflect the reload and the
    // destruction alone.
    s_Builds = s_Cleanups = 0;
    m_Manager->AwakeFromLoad(0);  // a reload: clean-up, then set-up
    EXPECT_EQ(1, s_Builds);
    EXPECT_EQ(1, s_Cleanups);
    Object::DestroyObject(m_Manager);  // the manager's destruction cleans up once more
    m_Manager = nullptr;
    // Destruction runs the clean-up without a new set-up, so builds stay at 1 while clean-ups go
    // from 1 to 2.
    EXPECT_EQ(1, s_Builds);
    EXPECT_EQ(2, s_Cleanups);

    // The callbacks must be taken out again, or loads in later tests would go on calling them. The
    // checks above are all EXPECT forms, which do not leave the test early, so a failed check
    // still reaches these lines.
    GetScriptingClassesInitCallbacks().Unregister(&BuildRecord);
    GetScriptingClassesCleanupCallbacks().Unregister(&CleanupRecord);
}

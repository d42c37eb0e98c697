// The link between native objects and their managed wrappers, the maps between native and managed
// classes, exceptions made by native code, and the lookups along class hierarchies.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

using namespace BridgeTests;

namespace
{
    // Adds a shared exception slot and a way to fill it from native code. Tests pass the slot to
    // several calls in a row, so an exception needed later has to be copied out first.
    class ManagedWrapperTest : public ScriptingBridgeTest
    {
    protected:
        // Calls Calculator.CallNative, whose internal call raises by the code.
        ScriptingExceptionPtr RaiseThroughInternalCall(int32_t code)
        {
            ScriptingObjectPtr calculator = ScriptingApi::NewObjectConstructed(TestClass("Calculator"), &m_Exception);
            ScriptingInvocation invocation(calculator, "CallNative");
            // The exceptions are expected, so they are left in the slot for the caller and not
            // logged.
            invocation.logException = false;
            invocation.AddInt(code);
            invocation.Invoke(&m_Exception);
            return m_Exception;
        }
        ScriptingExceptionPtr m_Exception = nullptr;
    };
}

// Follows one link through its life: the first request makes the wrapper, later requests by
// pointer or by ID return the same one, and destroying the native object clears the wrapper's side
// of the link.
TEST_F(ManagedWrapperTest, AnObjectHasOneWrapperWhichForgetsItWhenDestroyed)
{
    SceneTests::SceneBuilder scene;
    GameObject& go = scene.Add("Wrapped");
    Transform* transform = go.QueryTransform();
    const int32_t id = transform->GetInstanceID();

    ScriptingObjectPtr first = Scripting::GetManagedWrapper(transform);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Scripting::GetManagedWrapper(transform));
    EXPECT_EQ(first, Scripting::GetManagedWrapperForInstanceID(id));
    EXPECT_EQ(CoreClass("Transform"), ScriptingApi::ObjectClass(first));
    EXPECT_EQ(transform, ScriptingObjectGetNativePtr(first));
    EXPECT_EQ(id, Scripting::GetInstanceIDFromScriptingWrapper(first));
    // A strong handle keeps the wrapper from being collected while its native object lives, even
    // if no managed code refers to it.
    EXPECT_EQ(GCHANDLE_STRONG, transform->GetMonoReference().GetWeakness());
    EXPECT_EQ(CoreClass("GameObject"), ScriptingApi::ObjectClass(Scripting::GetManagedWrapper(&go)));

    // A wrapper made elsewhere does not replace the linked one.
    ScriptingObjectPtr other = ScriptingApi::NewObject(CoreClass("Transform"));
    // The call returns the wrapper that is already linked, not the one passed in, so callers have
    // to go on with the result. The rejected wrapper keeps a null native pointer.
    EXPECT_EQ(first, Scripting::ConnectScriptingWrapperToObject(other, transform));
    EXPECT_EQ(nullptr, ScriptingObjectGetNativePtr(other));

    ScriptingGCHandle keep;  // the old wrapper outlives its native object
    // Without this handle nothing would be sure to hold the wrapper once its native object is
    // gone, and the checks after DestroyAll could read collected memory.
    keep.AcquireStrong(first);
    scene.DestroyAll();
    EXPECT_EQ(nullptr, ScriptingObjectGetNativePtr(first));
    EXPECT_EQ(0, Scripting::GetInstanceIDFromScriptingWrapper(first));
    EXPECT_EQ(nullptr, Scripting::GetManagedWrapperForInstanceID(id));
    keep.Release();

    // Null and ID 0 count as "no object" in both directions and give null or 0 without raising.
    EXPECT_EQ(nullptr, Scripting::GetManagedWrapper(nullptr));
    EXPECT_EQ(nullptr, Scripting::GetManagedWrapperForInstanceID(0));
    EXPECT_EQ(0, Scripting::GetInstanceIDFromScriptingWrapper(nullptr));
}

TEST_F(ManagedWrapperTest, CoreModuleClassesAreFoundMadeBoundAndCalled)
{
    // Found through the engine facade, made for a native object and bound to it.
    ScriptingClassPtr transformClass = Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine", "Transform");
    ASSERT_NE(nullptr, transformClass);
    SceneTests::SceneBuilder scene;
    Transform* transform = scene.Add("Bound").QueryTransform();
    // Makes the wrapper, runs its constructor and links it in one step, so GetManagedWrapper then
    // finds this wrapper and does not create another.
    ScriptingObjectPtr wrapper = ScriptingApi::NewObjectForNativeConstructed(transformClass, transform, &m_Exception);
    EXPECT_EQ(nullptr, m_Exception);
    EXPECT_EQ(wrapper, Scripting::GetManagedWrapper(transform));
    EXPECT_EQ(transform, ScriptingObjectGetNativePtr(wrapper));
    // A second one is not bound; the first stays.
    EXPECT_EQ(wrapper, ScriptingApi::NewObjectForNative(transformClass, transform));

    // A core-module method whose exception comes back in the slot, and one that answers through
    // its out parameters.
    ScriptingInvocation extract("LudexEngine.dll", "LudexEngine", "StackTraceUtility",
        "ExtractStringFromExceptionInternal");
    ASSERT_NE(nullptr, extract.method);
    extract.logException = false;
    ScriptingObjectPtr message = nullptr, trace = nullptr;
    // The null stands for the exception to be described. The method answers it with an
    // ArgumentException, which arrives in m_Exception while Invoke itself returns null.
    extract.AddObject(nullptr);
    extract.AddOutReference(&message);
    extract.AddOutReference(&trace);
    EXPECT_EQ(nullptr, extract.Invoke(&m_Exception));
    EXPECT_EQ("ArgumentException", ClassNameOf(m_Exception));

    // The result is kept in a variable of its own because the Invoke below writes to m_Exception
    // again, and sets it to null when it succeeds.
    ScriptingExceptionPtr raised = RaiseThroughInternalCall(kRaiseArgument);
    ScriptingInvocation text("LudexEngine.dll", "LudexEngine", "StackTraceUtility",
        "ExtractStringFromExceptionInternal");
    text.AddObject(raised);
    text.AddOutReference(&message);
    text.AddOutReference(&trace);
    text.Invoke(&m_Exception);
    EXPECT_EQ(nullptr, m_Exception);
    EXPECT_EQ("ArgumentException: bad 42", Str(message));
    // Comparing the position with 0 demands that the trace starts with the frame of CallNative,
    // while whatever follows that frame is left open.
    EXPECT_EQ(0u, Str(trace).find("BridgeTests.Calculator:CallNative (System.Int32)")) << Str(trace);
}

// Checks the native to managed mapping, with its fallback to a base class, and then the stricter
// way back, which has no such fallback.
TEST_F(ManagedWrapperTest, NativeClassesMapToTheirOwnOrTheirNearestBasesManagedClass)
{
    BridgeShape* shape = NewNative<BridgeShape>();
    BridgeSquare* square = NewNative<BridgeSquare>();
    BridgeLoner* loner = NewNative<BridgeLoner>();
    BridgeScripted* scripted = NewNative<BridgeScripted>();
    ScriptingClassPtr managedShape = CoreClass("BridgeShape");
    ASSERT_NE(nullptr, managedShape);

    struct Case
    {
        Object* object;
        ScriptingClassPtr expected;
    };
    const Case cases[] = {
        {shape, managedShape}, {square, managedShape},  // no class of its own: its base's
        {loner, CoreClass("Object")},                   // its namesake is not an engine object
        {scripted, nullptr},                            // gets its managed object elsewhere
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(c.object);
        // An object without a wrapper is compared as a null class, which is what the
        // BridgeScripted case expects; asking for the class of a null wrapper is avoided.
        EXPECT_EQ(c.expected, wrapper != nullptr ? ScriptingApi::ObjectClass(wrapper) : nullptr)
            << c.object->GetClassName();
    }

    EXPECT_EQ(CoreClass("Object"), Scripting::GetManagedClassOfNativeType(TypeOf<Object>()));
    // The lookup by type follows the same rule as the wrappers: BridgeSquare has no managed class,
    // so it gets that of BridgeShape.
    EXPECT_EQ(managedShape, Scripting::GetManagedClassOfNativeType(TypeOf<BridgeSquare>()));
    EXPECT_EQ(CoreClass("Transform"), Scripting::FindManagedClassForNativeType(TypeOf<Transform>()));

    // Managed class back to native class: own counterparts, pseudo-types, nothing else.
    EXPECT_EQ(TypeOf<BridgeShape>(), m_Manager->GetNativeTypeForClass(managedShape));
    EXPECT_EQ(TypeOf<Transform>(), m_Manager->GetNativeTypeForClass(CoreClass("Transform")));
    EXPECT_EQ(TypeOf<int>(), m_Manager->GetNativeTypeForClass(GetCommonScriptingClasses().int32));
    EXPECT_EQ(TypeOf<bool>(), m_Manager->GetNativeTypeForClass(GetCommonScriptingClasses().boolean));
    EXPECT_EQ(TypeOf<float>(), m_Manager->GetNativeTypeForClass(GetCommonScriptingClasses().single));
    // A managed class of the same name is not enough. BridgeLoner exists in the core module but is
    // not an engine object, so it maps to no native class.
    EXPECT_EQ(nullptr, m_Manager->GetNativeTypeForClass(CoreClass("BridgeLoner")));
    EXPECT_EQ(nullptr, m_Manager->GetNativeTypeForClass(TestClass("Calculator")));
    // The class records carry their native class in the user-data slot.
    EXPECT_EQ(TypeOf<BridgeShape>(), ScriptingClassGetUserData(managedShape));
    EXPECT_EQ(TypeOf<Transform>(), ScriptingClassGetUserData(CoreClass("Transform")));

    // The casts give the braced list a single element type, which the loop needs. These objects
    // belong to no scene, so they are destroyed by hand.
    for (Object* o : {static_cast<Object*>(shape), static_cast<Object*>(square), static_cast<Object*>(loner),
             static_cast<Object*>(scripted)})
        Object::DestroyObject(o);
}

TEST_F(ManagedWrapperTest, ManagedClassesMapToTheNativeClassTheyStandFor)
{
    EXPECT_EQ(TypeOf<Transform>(), Scripting::GetNativeTypeFromManagedClass(CoreClass("Transform")));
    // TransformChild comes from the test assembly and has no native class of its own; it resolves
    // to the one its base stands for. Calculator has no such base and gives null.
    EXPECT_EQ(TypeOf<Transform>(), Scripting::GetNativeTypeFromManagedClass(TestClass("TransformChild")));
    EXPECT_EQ(TypeOf<BridgeShape>(), Scripting::GetNativeTypeFromManagedClass(CoreClass("BridgeShape")));
    EXPECT_EQ(TypeOf<Object>(), Scripting::GetNativeTypeFromManagedClass(CoreClass("Object")));
    EXPECT_EQ(nullptr, Scripting::GetNativeTypeFromManagedClass(TestClass("Calculator")));
    EXPECT_EQ(nullptr, Scripting::GetNativeTypeFromManagedClass(nullptr));
}

TEST_F(ManagedWrapperTest, RecordsWithTheirOwnHolderKeepOneWrapper)
{
    struct Record
    {
        // Has to stay the first member. GetOrCreateTrackedWrapper receives only the holder's
        // address and stores it as the native pointer, which equals the address of the record only
        // at offset 0.
        ScriptingGCHandle holder;
        int32_t payload;
    };
    Record record{};
    ScriptingObjectPtr wrapper = Scripting::GetOrCreateTrackedWrapper(&record.holder, CoreClass("Object"));
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(&record, ScriptingObjectGetNativePtr(wrapper));
    EXPECT_EQ(wrapper, Scripting::GetOrCreateTrackedWrapper(&record.holder, CoreClass("Object")));

    // A holder whose object is gone (a weak handle after collection) gets a new wrapper.
    record.holder.Release();
    // A weak handle to null looks like one whose target was collected, so the case is reached
    // without running the collector. The call must replace the wrapper and make the handle strong
    // again.
    record.holder.AcquireWeak(nullptr);
    ScriptingObjectPtr fresh = Scripting::GetOrCreateTrackedWrapper(&record.holder, CoreClass("Object"));
    EXPECT_NE(nullptr, fresh);
    EXPECT_EQ(GCHANDLE_STRONG, record.holder.GetWeakness());
    // The record is a plain local that nothing else cleans up, so its strong handle would
    // otherwise keep the wrapper alive after the test.
    record.holder.Release();
}

TEST_F(ManagedWrapperTest, NativeCodeRaisesManagedExceptions)
{
    const std::string longMessage(5119, 'a');
    struct Case
    {
        int32_t code;
        const char* className;
        std::string message;
    };
    const Case cases[] = {
        {kRaiseIfNull, "NullReferenceException", "(null)"},
        {kRaiseNullReference, "NullReferenceException", "target is gone"},
        {kRaiseArgument, "ArgumentException", "bad 42"},
        {kRaiseInvalidOperation, "InvalidOperationException", "not now"},
        {kRaiseLudex, "LudexException", "engine says no"}, {kRaiseSystemFormat, "FormatException", "format x"},
        {kRaiseNull, "NullReferenceException", ""},
        {kRaiseLongMessage, "ArgumentException", longMessage},  // 6,000 characters cut to 5,119
    };
    for (const Case& c : cases)
    {
        ScriptingExceptionPtr exception = RaiseThroughInternalCall(c.code);
        // Stops at a missing exception, as the two checks below read its class and message.
        ASSERT_NE(nullptr, exception) << c.code;
        EXPECT_EQ(c.className, ClassNameOf(exception)) << c.code;
        EXPECT_EQ(c.message, MessageOf(exception)) << c.code;
    }
    // The slot still holds the exception of the last case, so a null result also shows that a call
    // which raises nothing clears it.
    EXPECT_EQ(nullptr, RaiseThroughInternalCall(kRaiseNone));

    // The create forms hand the exception back without raising.
    EXPECT_EQ("ArgumentNullException", ClassNameOf(Scripting::CreateArgumentNullException("value")));
    EXPECT_EQ("Value cannot be null.\nParameter name: value",
        MessageOf(Scripting::CreateArgumentNullException("value")));
    // The create functions take a printf-style format: "index %d" with 3 becomes "index 3".
    EXPECT_EQ("IndexOutOfRangeException", ClassNameOf(Scripting::CreateIndexOutOfRangeException("index %d", 3)));
    EXPECT_EQ("index 3", MessageOf(Scripting::CreateIndexOutOfRangeException("index %d", 3)));
    EXPECT_EQ("OverflowException",
        ClassNameOf(Scripting::CreateManagedException("System", "OverflowException", "%s", "big")));
    EXPECT_EQ("LudexException", ClassNameOf(Scripting::CreateLudexException("x")));
    EXPECT_EQ(CoreClass("LudexException"), ScriptingApi::ObjectClass(Scripting::CreateLudexException("x")));

    // Without the core module in the assembly list: a System.Exception with the same message.
    Object::DestroyObject(m_Manager);
    // The manager was destroyed by this test, so the fixture must not keep a pointer to it.
    m_Manager = nullptr;
    ScriptingExceptionPtr fallback = Scripting::CreateLudexException("no %s", "module");
    EXPECT_EQ("Exception", ClassNameOf(fallback));
    EXPECT_EQ("no module", MessageOf(fallback));
}

// BaseOnly and Twice are reached from Doubler but not declared by it, while Own is its own. The
// flags narrow the search to one class, or to static or instance methods.
TEST_F(ManagedWrapperTest, MethodLookupsAlongTheHierarchy)
{
    ScriptingClassPtr calculator = TestClass("Calculator"), doubler = TestClass("Doubler");
    ScriptingClassPtr object = GetCommonScriptingClasses().object;
    // The search starts at Doubler, yet the class of the method found is Calculator, which proves
    // that it was inherited and not redeclared.
    EXPECT_EQ(calculator, ScriptingApi::MethodClass(Scripting::FindMethodInClassHierarchy(doubler, "BaseOnly", 0)));
    EXPECT_EQ(nullptr,
        Scripting::FindMethodInClassHierarchy(doubler, "BaseOnly", ScriptingApi::kFindMethodThisClassOnly));
    EXPECT_NE(nullptr, Scripting::FindMethodInClassHierarchy(doubler, "Own", ScriptingApi::kFindMethodThisClassOnly));
    // Twice is static, so the instance-only search misses it and the static-only search finds it.
    EXPECT_EQ(nullptr, Scripting::FindMethodInClassHierarchy(doubler, "Twice", ScriptingApi::kFindMethodInstanceOnly));
    EXPECT_NE(nullptr, Scripting::FindMethodInClassHierarchy(doubler, "Twice", ScriptingApi::kFindMethodStaticOnly));

    EXPECT_EQ(calculator, ScriptingApi::MethodClass(Scripting::FindMethodBelowClass("BaseOnly", doubler, object)));
    EXPECT_EQ(nullptr,
        Scripting::FindMethodBelowClass("BaseOnly", doubler, calculator));  // the stop class is not searched
    // ToString is declared by object, which is the stop class here, and neither class below it
    // overrides it, so nothing is found.
    EXPECT_EQ(nullptr, Scripting::FindMethodBelowClass("ToString", doubler, object));
    EXPECT_NE(nullptr, Scripting::FindMethodInAssembly(kTestAssembly, "BridgeTests", "Doubler", "BaseOnly"));
    EXPECT_EQ(nullptr, Scripting::FindMethodByName(nullptr, "BaseOnly"));

    ScriptingClassPtr listDefinition = Scripting::FindClassInAssembly("mscorlib.dll", "System.Collections.Generic",
        "List`1");
    // The start class itself counts: Doubler is not generic and comes back at once. The generic
    // list definition is passed over in favour of object, unless it is also the stop class, where
    // the walk ends and returns it.
    EXPECT_EQ(doubler, Scripting::FirstNonGenericBaseClass(doubler, object));
    EXPECT_EQ(object, Scripting::FirstNonGenericBaseClass(listDefinition, nullptr));
    EXPECT_EQ(listDefinition, Scripting::FirstNonGenericBaseClass(listDefinition, listDefinition));
}

TEST_F(ManagedWrapperTest, ListsEnumsArraysAndLoggedConstruction)
{
    // The items array of a list instance is its field at 16.
    auto* list = ostrel::New<System::Collections::Generic::List<int32_t>>();
    ScriptingClassPtr listClass = ScriptingApi::ObjectClass(FromOstrel(list));
    EXPECT_TRUE(Scripting::IsGenericList(listClass));
    EXPECT_FALSE(Scripting::IsGenericList(TestClass("Calculator")));
    EXPECT_FALSE(Scripting::IsGenericDictionary(listClass));
    ScriptingFieldPtr items = Scripting::GetListItemsField(listClass);
    ASSERT_NE(nullptr, items);
    EXPECT_STREQ("_items", ScriptingApi::FieldName(items));
    // For a class that is not a list the answer is null, so callers have to test it before they
    // use the field.
    EXPECT_EQ(nullptr, Scripting::GetListItemsField(TestClass("Calculator")));

    ScriptingFieldPtr wide = ScriptingApi::ClassFindField(TestClass("WithEnum"), "wide");
    // The message gives the enum with its namespace but the declaring class without one.
    EXPECT_EQ("Unsupported enum type 'BridgeTests.Wide' used for field 'wide' in class 'WithEnum'",
        std::string(Scripting::FormatUnsupportedEnumTypeMessage(wide).c_str()));

    ScriptingArrayPtr array = ScriptingApi::NewArray(GetCommonScriptingClasses().object, 8, 3);
    ScriptingObjectPtr text = ScriptingApi::NewString("element");
    Scripting::SetArrayElement(array, 2, text);
    // The address is that of the slot, not of the element, so it is read through once more to get
    // the reference. Index 2 is the last of three slots; slot 1 was never written and is still
    // null.
    EXPECT_EQ(text, *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(array, 2)));
    EXPECT_EQ(nullptr, *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(array, 1)));

    // A constructor that raises is logged; the object is returned all the same.
    LogCapture log;
    ScriptingObjectPtr made = Scripting::NewObjectConstructedLogged(TestClass("ThrowingConstructor"));
    ASSERT_NE(nullptr, made);
    // The field shows that the constructor did run up to the point where it raised, so the object
    // returned may be only partly set up.
    EXPECT_EQ(1, static_cast<ThrowingConstructor*>(ToOstrel(made))->constructed);
    EXPECT_EQ(std::vector<std::string>{"NotSupportedException: no construction"}, log.Messages());
    // A null object is ignored without a message, so the count stays at the one entry logged
    // above.
    Scripting::ConstructObjectLogged(nullptr);
    EXPECT_EQ(1u, log.Count());
}

TEST_F(ManagedWrapperTest, ScriptingManagerQueries)
{
    EXPECT_EQ(CoreClass("Transform"), ScriptingManager::FindModuleClass("Transform", "Core"));
    // The module name is part of the lookup: Transform is found in Core, and asking for it in
    // Physics gives null even though the class exists.
    EXPECT_EQ(nullptr, ScriptingManager::FindModuleClass("Transform", "Physics"));
    EXPECT_EQ(nullptr, ScriptingManager::FindModuleClass("Missing", "Core"));
    EXPECT_EQ(nullptr, m_Manager->CreateInstance(nullptr));
    EXPECT_EQ(TestClass("Calculator"), ScriptingApi::ObjectClass(m_Manager->CreateInstance(TestClass("Calculator"))));
    EXPECT_TRUE(GetDebuggerAgentOptions().empty());
}

namespace
{
    class ManagedWrapperConcurrent : public ManagedWrapperTest
    {
    };

    // Threads that ask for the wrappers of the same objects at once all get the same ones.
    TEST_F(ManagedWrapperConcurrent, RequestsFromSeveralThreadsLinkOneWrapperPerObject)
    {
        constexpr int kObjects = 64;
        constexpr int kThreads = 4;
        std::vector<BridgeShape*> shapes;
        for (int i = 0; i < kObjects; ++i)
            shapes.push_back(NewNative<BridgeShape>());
        // All rows are sized before the threads start and each thread writes only its own row, so
        // no lock is needed.
        std::vector<std::vector<ScriptingObjectPtr>> seen(kThreads, std::vector<ScriptingObjectPtr>(kObjects));
        // One handle for each pair of thread and object, 4 * 64 = 256. They keep every returned
        // wrapper alive until the comparison, including a surplus one that a broken link might
        // produce.
        std::vector<ScriptingGCHandle> kept(size_t(kThreads * kObjects));
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // A thread has to be attached to the scripting domain before it touches managed
                // objects, and stays attached until its lambda ends.
                ScriptingThreadScope scope(GetScriptingDomain());
                // A spinning start barrier: no thread asks for a wrapper until all four have
                // arrived, so their requests overlap as much as possible.
                ++ready;
                while (ready.load() < kThreads)
                {
                }
                for (int i = 0; i < kObjects; ++i)
                {
                    // The starting points are 0, 17, 34 and 51. The modulo wraps round, so every
                    // thread still visits each object once; thread 3 at i = 20 takes (20 + 51) %
                    // 64 = 7.
                    const int k = (i + t * 17) % kObjects;  // each thread starts elsewhere
                    seen[size_t(t)][size_t(k)] = Scripting::GetManagedWrapper(shapes[size_t(k)]);
                    kept[size_t(t) * kObjects + size_t(k)].AcquireStrong(seen[size_t(t)][size_t(k)]);
                }
            });
        // Joining comes before the results are read, because the rows of seen have no other
        // synchronisation.
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < kObjects; ++i)
        {
            // The wrapper held by the object itself is the reference value, so a thread that was
            // given an unlinked wrapper is caught even if all threads agree.
            ScriptingObjectPtr linked = shapes[size_t(i)]->GetMonoReference().Resolve();
            ASSERT_NE(nullptr, linked);
            EXPECT_EQ(shapes[size_t(i)], ScriptingObjectGetNativePtr(linked));
            for (int t = 0; t < kThreads; ++t)
                EXPECT_EQ(linked, seen[size_t(t)][size_t(i)]) << "object " << i << " thread " << t;
        }
        // Strong handles are not tied to the native objects, so they are released here, or the
        // wrappers would stay in memory after the test.
        for (ScriptingGCHandle& h : kept)
            h.Release();
        for (BridgeShape* s : shapes)
            Object::DestroyObject(s);
    }
}

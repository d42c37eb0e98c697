// The scripting backend API, continued: iterators and generic lists, custom attributes, liveness walks, the
// internal-call hooks and the names managed code uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/ScriptingBackend/Tests/ScriptingApiTestSupport.h"

using ostrel::Ref;

using namespace ScriptingTests;
using namespace ostrel;

// The coroutine half drives the returned enumerator by hand, and the list half calls a closed
// generic class entirely through looked-up methods. Both share one exception slot, which must
// still be null until the deliberate bad index at the end.
TEST_F(ScriptingApiTest, IteratorsAndGenericListsWorkThroughTheApi)
{
    // A coroutine method answers an enumerator, whose class the runtime sees as an iterator.
    ScriptingClassPtr ticker = Find("Ticker");
    ScriptingMethodPtr tick = ScriptingApi::ClassFindMethod(ticker, "Tick", 0);
    EXPECT_EQ(Corlib("System.Collections", "IEnumerator"),
        ScriptingApi::TypeClass(ScriptingApi::MethodReturnType(tick)));
    ScriptingExceptionPtr exception = nullptr;
    ScriptingArguments none;
    ScriptingObjectPtr coroutine = ScriptingApi::InvokeMethod(tick, ScriptingApi::NewObject(ticker), none, &exception);
    ASSERT_NE(nullptr, coroutine);
    ScriptingClassPtr iterator = ScriptingApi::ObjectClass(coroutine);
    EXPECT_TRUE(ScriptingApi::ClassIsSubclassOf(iterator, Corlib("System.Collections", "IEnumerator")));
    EXPECT_TRUE(ScriptingApi::ClassIsSubclassOf(iterator, Corlib("System", "IDisposable")));
    // MoveNext is looked up on the object's own class, so the method invoked is the concrete one
    // and not the interface's declaration.
    ScriptingMethodPtr moveNext = ScriptingApi::ClassFindMethod(iterator, "MoveNext", 0);
    int steps = 0;
    // Only true results are counted. Three steps therefore mean four calls, the last of which
    // returns false and ends the loop.
    while (UnboxAs<bool>(ScriptingApi::InvokeMethod(moveNext, coroutine, none, &exception)))
        ++steps;
    EXPECT_EQ(3, steps);
    EXPECT_EQ(nullptr, exception);

    // The declared type of a field supplies the list class, so the test never has to instantiate
    // the generic itself.
    ScriptingClassPtr listOfInt = ScriptingApi::TypeClass(
        ScriptingApi::FieldType(ScriptingApi::ClassFindField(Find("AllFields"), "list")));
    ScriptingObjectPtr list = ScriptingApi::NewObjectConstructed(listOfInt, &exception);
    ASSERT_EQ(nullptr, exception);
    ScriptingMethodPtr add = ScriptingApi::ClassFindMethod(listOfInt, "Add", 1);
    for (int i = 0; i < 10; ++i)
    {
        ScriptingArguments args;
        args.AddInt(i * i);
        ScriptingApi::InvokeMethod(add, list, args, &exception);
    }
    EXPECT_EQ(10,
        UnboxAs<int32_t>(
            ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(listOfInt, "get_Count"), list, none, &exception)));
    // The count is also read straight from memory, 24 bytes past the start of the object. A change
    // to the list's layout fails here even when get_Count still answers correctly.
    EXPECT_EQ(10, *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + 24));
    ScriptingArguments index;
    index.AddInt(7);
    EXPECT_EQ(49,
        UnboxAs<int32_t>(
            ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(listOfInt, "get_Item"), list, index, &exception)));
    ScriptingArguments outOfRange;
    // Ten elements occupy indices 0 to 9, so 10 is the first invalid one. The managed exception
    // comes back through the out parameter and not as a C++ throw.
    outOfRange.AddInt(10);
    ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(listOfInt, "get_Item"), list, outOfRange, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentOutOfRangeException", ScriptingApi::ClassName(ScriptingApi::ObjectClass(exception)));
}

TEST_F(ScriptingApiTest, CustomAttributes)
{
    ScriptingClassPtr marker = Find("MarkerAttribute");
    ScriptingCustomAttrsPtr info = ScriptingApi::CustomAttrsOfClass(Find("Derived"));
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(ScriptingApi::CustomAttrsHas(info, marker));
    // The match accepts base classes: the marker is found when asked for as System.Attribute,
    // while the unrelated Base class is not.
    EXPECT_TRUE(ScriptingApi::CustomAttrsHas(info, Corlib("System", "Attribute")));
    EXPECT_FALSE(ScriptingApi::CustomAttrsHas(info, Find("Base")));
    ScriptingObjectPtr attribute = ScriptingApi::CustomAttrsGetAttribute(info, marker);
    ASSERT_NE(nullptr, attribute);
    EXPECT_EQ(marker, ScriptingApi::ObjectClass(attribute));
    EXPECT_EQ(1, ScriptingApi::ArrayLength(ScriptingApi::CustomAttrsToArray(info)));
    ScriptingApi::CustomAttrsFree(info);
    // A class or method without attributes yields null, not an empty info, so there is nothing to
    // free here.
    EXPECT_EQ(nullptr, ScriptingApi::CustomAttrsOfClass(Find("Base")));
    EXPECT_EQ(nullptr, ScriptingApi::CustomAttrsOfMethod(ScriptingApi::ClassFindMethod(Find("Base"), "Add")));

    // An attribute with arguments comes back with them filled in.
    ScriptingMethodPtr callNative = ScriptingApi::ClassFindMethod(Find("Base"), "CallNative");
    ScriptingClassPtr requiresClass = Find("RequiresAttribute");
    EXPECT_TRUE(ScriptingApi::MethodHasAttribute(callNative, requiresClass));
    ScriptingCustomAttrsPtr methodInfo = ScriptingApi::CustomAttrsOfMethod(callNative);
    RequiresAttribute* made = AsManaged<RequiresAttribute>(
        ScriptingApi::CustomAttrsGetAttribute(methodInfo, requiresClass));
    ASSERT_NE(nullptr, made);
    // The attribute's field holds a type object, which has to be turned back into its class before
    // the two can be compared.
    EXPECT_EQ(Find("Vector2"), ScriptingApi::ClassFromTypeObject(FromOstrel(made->required.Get())));
    EXPECT_EQ(-100, made->order);
    ScriptingApi::CustomAttrsFree(methodInfo);
}

TEST_F(ScriptingApiTest, LivenessWalksReportReachableObjectsOfTheFilterClass)
{
    ScriptingObjectPtr base = ScriptingApi::NewObject(Find("Base"));
    ScriptingObjectPtr derived = ScriptingApi::NewObject(Find("Derived"));
    AsManaged<Base>(base)->other = AsManaged<Base>(derived);
    // Each object now refers to the other, so a walk that did not remember visited objects would
    // report them repeatedly or never finish.
    AsManaged<Base>(derived)->other = AsManaged<Base>(base);  // a cycle

    typedef std::vector<std::vector<ScriptingObjectPtr>> Batches;
    struct Case
    {
        ScriptingClassPtr filter;
        int maxCount;
        Batches batches;
    };
    // A null filter accepts both objects, and a maximum of 0 sets no limit, so they arrive in one
    // batch. A maximum of 1 splits them. Filtering on Base still reports the Derived object, since
    // subclasses match.
    const Case cases[] = {
        {nullptr, 0, {{base, derived}}},
        {Find("Derived"), 1, {{derived}}},
        {Find("Base"), 1, {{base}, {derived}}},
    };
    // Static counters can be used by lambdas without a capture, whereas the batches reach their
    // callback through the user pointer. Being static, the counters keep their values between
    // cases and must be reset for each one.
    static int s_Stops, s_Starts;
    for (const Case& c : cases)
    {
        s_Stops = s_Starts = 0;
        Batches batches;
        ScriptingLivenessState* state = ScriptingApi::LivenessBegin(
            c.filter, c.maxCount,
            [](ScriptingObjectPtr* objects, int count, void* user) {
                // Each callback becomes one inner vector, copied from the array, so the comparison
                // checks batch boundaries and order as well as contents.
                static_cast<Batches*>(user)->emplace_back(objects, objects + count);
            },
            &batches, [] { ++s_Stops; }, [] { ++s_Starts; });
        // The stop callback has already run when LivenessBegin returns. The matching start is
        // checked only after LivenessEnd, so the walk happens between the two.
        EXPECT_EQ(1, s_Stops);
        ScriptingApi::LivenessFromRoot(base, state);
        ScriptingApi::LivenessEnd(state);
        EXPECT_EQ(1, s_Starts);
        EXPECT_EQ(c.batches, batches) << c.maxCount;
    }
}

namespace
{
    std::vector<std::string> g_HookSeen;
    bool g_RuntimeHadItFirst = false;

    void LateHook(const char* name, const void*)
    {
        g_HookSeen.push_back(std::string("late:") + name);
    }

    void RecordingHook(const char* name, const void*)
    {
        g_HookSeen.push_back(name);
        try
        {
            // An unknown name throws, which is the expected path here and leaves the flag false. A
            // normal return means the runtime already had the call before the hooks ran.
            ostrel_aot_resolve_icall(name);
            g_RuntimeHadItFirst = true;
        }
        catch (const ostrel::ManagedException&)
        {
        }
        // The size is 1 only right after the first push, so LateHook is added once. By the second
        // registration the list already holds two names, and this push makes it 3.
        if (g_HookSeen.size() == 1)
            ScriptingApi::AddInternalCallHook(LateHook);  // added during the loop: runs for this call too
    }

    int32_t HookedIcall()
    {
        return 5;
    }
}

TEST_F(ScriptingApiTest, HooksSeeEachInternalCallOnceBeforeTheRuntime)
{
    InternalCallHookList& hooks = ScriptingApi::GetInternalCallHookList();
    // The earlier size is kept so that the hooks added below can be cut off again at the end.
    size_t before = hooks.size();
    ScriptingApi::AddInternalCallHook(RecordingHook);
    ScriptingApi::RegisterInternalCall("ScriptingTests.Hooked::A", reinterpret_cast<const void*>(&HookedIcall));
    ScriptingApi::RegisterInternalCall("ScriptingTests.Hooked::B", reinterpret_cast<const void*>(&HookedIcall));
    EXPECT_EQ((std::vector<std::string>{"ScriptingTests.Hooked::A", "late:ScriptingTests.Hooked::A",
                  "ScriptingTests.Hooked::B", "late:ScriptingTests.Hooked::B"}),
        g_HookSeen);
    EXPECT_FALSE(g_RuntimeHadItFirst);
    // Once registration has returned, the runtime resolves the name to the very pointer that was
    // passed in.
    EXPECT_EQ(reinterpret_cast<const void*>(&HookedIcall), ostrel_aot_resolve_icall("ScriptingTests.Hooked::B"));
    // This drops both RecordingHook and LateHook. Left in place, they would also run for
    // registrations made by later tests.
    hooks.resize_uninitialized(before);
}

// Every internal call that managed code names (the engine's scripting API included) resolves once
// the internal calls are registered.
TEST_F(ScriptingApiTest, EveryInternalCallNameUsedByManagedCodeResolves)
{
    RegisterAllInternalCalls();
    ScriptingApi::RegisterInternalCall("ScriptingTests.Native::Raise", reinterpret_cast<const void*>(&NativeRaise));
    int sites = 0;
    for (const ostrel::ICallSite* site = ostrel::ICallSite::First(); site != nullptr; site = site->Next())
    {
        ++sites;
        try
        {
            // A null result and an exception both count as failures. Catching the exception inside
            // the loop lets the walk go on and name every unresolved call in one run.
            EXPECT_NE(nullptr, ostrel_aot_resolve_icall(site->Name())) << site->Name();
        }
        catch (const ostrel::ManagedException&)
        {
            ADD_FAILURE() << "internal call does not resolve: " << site->Name();
        }
    }
    // With an empty site list the loop would check nothing and still pass, so at least one site is
    // required.
    EXPECT_GE(sites, 1);
}

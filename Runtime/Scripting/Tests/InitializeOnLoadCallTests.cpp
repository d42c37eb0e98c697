// The initialize-on-load lists calling into the managed runtime: listed methods are found by
// assembly, namespace, class and name and called without arguments; what the assemblies lack is
// skipped without a message.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameCode/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Testing/LogCapture.h"

using namespace BridgeTests;

namespace
{
    int s_OnLoadCalls = 0;
    // Takes the place of the invoker of Calculator.Zero, so each call made by the manager is
    // counted here. It returns a boxed 0 as the result of the call.
    ostrel::Object* CountOnLoadCall(const ostrel::Method*, void*, void**)
    {
        ++s_OnLoadCalls;
        return ostrel::Box(int32_t(0));
    }

    class InitializeOnLoadCallTest : public ScriptingBridgeTest
    {
    };

    TEST_F(InitializeOnLoadCallTest, ListedMethodsAreCalledAndMissingOnesSkippedSilently)
    {
        ScriptingMethodPtr zero = Scripting::FindMethod(kTestAssembly, "BridgeTests", "Calculator", "Zero");
        ASSERT_NE(nullptr, zero);
        InvokerSwap swap(zero, &CountOnLoadCall);
        s_OnLoadCalls = 0;

        RuntimeInitializeOnLoadManager* manager = ObjectModelTests::NewTestObject<RuntimeInitializeOnLoadManager>();
        manager->m_AssemblyNames = {core::string(kTestAssembly), core::string("Missing.dll")};
        manager->m_NamespaceNames = {core::string("BridgeTests")};
        // The lists refer to each other by index: a method entry names a class entry, which names
        // an assembly entry. Method {2, "Zero"} leads to class 2, {1, "Calculator"}, and so to
        // "Missing.dll".
        const struct
        {
            int32_t assembly;
            const char* name;
        } classes[] = {{0, "Calculator"}, {0, "Nowhere"}, {1, "Calculator"}};
        for (const auto& c : classes)
        {
            RuntimeInitializeOnLoadManager::ClassInfo info;
            info.m_AssemblyNameIndex = c.assembly;
            info.m_ClassName = c.name;
            manager->m_ClassInfos.push_back(info);
        }
        const struct
        {
            int32_t klass;
            const char* method;
        } methods[] = {{0, "Zero"}, {1, "Zero"}, {0, "NoSuchMethod"}, {2, "Zero"}};
        for (const auto& m : methods)
        {
            RuntimeInitializeOnLoadManager::ClassMethodInfo info;
            info.m_ClassIndex = m.klass;
            info.m_MethodName = m.method;
            manager->m_ClassMethodInfos.push_back(info);
        }
        // Entry 0 is the only one that can be found. Entry 1 fails on its class, 2 on its method
        // name and 3 on its assembly. The final 0 shows that the run goes on after the misses and
        // that a repeated entry is called again, which makes two calls.
        manager->m_AfterMethodExecutionOrders = {0, 1, 2, 3, 0};

        LogCapture log;
        // The kAfterSceneLoad argument selects the m_AfterMethodExecutionOrders list filled above.
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(manager, kAfterSceneLoad);
        EXPECT_EQ(2, s_OnLoadCalls);
        EXPECT_EQ(0u, log.Count());
        Object::DestroyObject(manager);
    }

    // A stored entry may name a method that takes arguments; it is not called without them.
    TEST_F(InitializeOnLoadCallTest, AListedMethodThatTakesArgumentsIsNotCalled)
    {
        RuntimeInitializeOnLoadManager* manager = ObjectModelTests::NewTestObject<RuntimeInitializeOnLoadManager>();
        manager->m_AssemblyNames = {core::string(kTestAssembly)};
        manager->m_NamespaceNames = {core::string("BridgeTests")};
        RuntimeInitializeOnLoadManager::ClassInfo info;
        // Only the class name is set. The expected message names BridgeTests, so the indices left
        // unset lead to the first entry of each list.
        info.m_ClassName = "Calculator";
        manager->m_ClassInfos.push_back(info);
        RuntimeInitializeOnLoadManager::ClassMethodInfo method;
        method.m_MethodName = "Twice";
        manager->m_ClassMethodInfos.push_back(method);
        manager->m_AfterMethodExecutionOrders = {0};

        LogCapture log;
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(manager, kAfterSceneLoad);
        // An ASSERT, because Entries()[0] may only be read when there is an entry. Unlike a
        // missing method, one that is found but takes arguments is reported.
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("The initialize-on-load method BridgeTests.Calculator.Twice takes arguments and is not called",
            log.Entries()[0].message);
        Object::DestroyObject(manager);
    }
}

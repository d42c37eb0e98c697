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
    int s_OnLoadTwiceCalls = 0;
    ostrel::Object* CountOnLoadCall(const ostrel::Method*, void*, void**)
    {
        ++s_OnLoadTwiceCalls;
        return ostrel::Box(int32_t(0));
    }

    class InitializeOnLoadCallTest : public ScriptingBridgeTest
    {
    };

    TEST_F(InitializeOnLoadCallTest, ListedMethodsAreCalledAndMissingOnesSkippedSilently)
    {
        ScriptingMethodPtr twice = Scripting::FindMethod(kTestAssembly, "BridgeTests", "Calculator", "Twice");
        ASSERT_NE(nullptr, twice);
        InvokerSwap swap(twice, &CountOnLoadCall);
        s_OnLoadTwiceCalls = 0;

        RuntimeInitializeOnLoadManager* manager = ObjectModelTests::NewTestObject<RuntimeInitializeOnLoadManager>();
        manager->m_AssemblyNames = {core::string(kTestAssembly), core::string("Missing.dll")};
        manager->m_NamespaceNames = {core::string("BridgeTests")};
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
        } methods[] = {{0, "Twice"}, {1, "Twice"}, {0, "NoSuchMethod"}, {2, "Twice"}};
        for (const auto& m : methods)
        {
            RuntimeInitializeOnLoadManager::ClassMethodInfo info;
            info.m_ClassIndex = m.klass;
            info.m_MethodName = m.method;
            manager->m_ClassMethodInfos.push_back(info);
        }
        manager->m_AfterMethodExecutionOrders = {0, 1, 2, 3, 0};

        LogCapture log;
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(manager, kAfterSceneLoad);
        EXPECT_EQ(2, s_OnLoadTwiceCalls);
        EXPECT_EQ(0u, log.Count());
        Object::DestroyObject(manager);
    }
}

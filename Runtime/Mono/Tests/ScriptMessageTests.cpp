// Messages by name to script components, and delayed calls by name (invokes).
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"

using namespace MonoTests;

namespace
{
    typedef ScriptBehaviourTest ScriptMessageTest;

    size_t CountCalls(const std::string& call)
    {
        return size_t(std::count(Calls().begin(), Calls().end(), call));
    }

    TEST_F(ScriptMessageTest, SendMessageCallsTheNamedMethodOfActiveScriptsOnly)
    {
        MonoBehaviour* behaviour = AddScript("target", "LifeScript");
        GameObject& go = behaviour->GetGameObject();
        Calls().clear();
        EXPECT_TRUE(Scripting::SendMessageToGameObject(go, "OnDestroy", nullptr));
        EXPECT_EQ(1u, CountCalls("target.OnDestroy"));
        EXPECT_FALSE(Scripting::SendMessageToGameObject(go, "NoSuchMethod", nullptr));

        go.SetActive(false);
        Calls().clear();
        EXPECT_FALSE(Scripting::SendMessageToGameObject(go, "OnDestroy", nullptr));
        EXPECT_EQ(0u, CountCalls("target.OnDestroy"));
    }

    TEST_F(ScriptMessageTest, InvokesRunWhenDueAndCancelByNameOrAll)
    {
        MonoBehaviour* behaviour = AddScript("invoker", "LifeScript");
        EXPECT_FALSE(behaviour->IsInvokingAll());
        behaviour->InvokeDelayed("OnDestroy", 0.0f, 0.0f);
        behaviour->InvokeDelayed("NoSuchMethod", 0.0f, 0.0f);
        EXPECT_TRUE(behaviour->IsInvokingAll());
        EXPECT_TRUE(behaviour->IsInvoking("OnDestroy"));
        behaviour->CancelInvoke("NoSuchMethod");
        EXPECT_FALSE(behaviour->IsInvoking("NoSuchMethod"));

        Calls().clear();
        RunFrame();
        EXPECT_EQ(1u, CountCalls("invoker.OnDestroy"));
        EXPECT_FALSE(behaviour->IsInvokingAll());

        behaviour->InvokeDelayed("OnDestroy", 100.0f, 0.0f);
        behaviour->CancelInvokeAll();
        EXPECT_FALSE(behaviour->IsInvokingAll());
    }

    TEST_F(ScriptMessageTest, ComponentQueriesByScriptClassFollowDerivation)
    {
        MonoBehaviour* leaf = AddScript("holder", "SingleLeaf");
        ComponentQueryRequest request;
        request.gameObject = &leaf->GetGameObject();
        request.type = ScriptingApi::ClassToTypeObject(ScriptClass("SingleBase"));
        request.single = true;
        request.includeInactive = true;
        request.typedArray = true;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(leaf->GetInstance(), GetComponentsOfType(request, &exception));
        EXPECT_EQ(nullptr, exception);
        request.type = ScriptingApi::ClassToTypeObject(ScriptClass("NeedsBase"));
        EXPECT_EQ(nullptr, GetComponentsOfType(request, &exception));
    }
}

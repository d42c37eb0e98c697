/*
 * Calls the engine functions behind the managed MonoBehaviour class directly, as managed code
 * would reach them. Each test registers the internal calls, looks functions up by their managed
 * signature, and passes them the managed instance of a behaviour made by the fixture. Results are
 * checked through the native object, through the recorded script calls, or as managed exceptions
 * caught in C++.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"

using namespace MonoTests;

namespace
{
    class MonoBehaviourBindingsTest : public ScriptBehaviourTest
    {
    protected:
        // The name must be the full managed signature, parameter types included. The cast is
        // unchecked, so Fn has to agree with the native function's own parameters and result; a
        // mismatch would compile and fail only when called.
        template<typename Fn>
        static Fn Resolve(const char* name)
        {
            return reinterpret_cast<Fn>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
        }
    };

    TEST_F(MonoBehaviourBindingsTest, GUILayoutFlagAndScriptClassName)
    {
        RegisterAllInternalCalls();
        const auto getLayout = Resolve<bool (*)(ScriptingObjectPtr)>("LudexEngine.MonoBehaviour::get_useGUILayout()");
        const auto setLayout = Resolve<void (*)(ScriptingObjectPtr, uint8_t)>(
            "LudexEngine.MonoBehaviour::set_useGUILayout(System.Boolean)");
        const auto className = Resolve<ScriptingStringPtr (*)(ScriptingObjectPtr)>(
            "LudexEngine.MonoBehaviour::GetScriptClassName()");
        // An unresolved name shows up here as a null pointer, before anything is called through
        // it.
        ASSERT_TRUE(getLayout && setLayout && className);

        MonoBehaviour* behaviour = AddScript("holder", "PlainStart");
        ScriptingObjectPtr self = behaviour->GetInstance();
        EXPECT_TRUE(getLayout(self));
        // The managed Boolean travels as one byte, hence uint8_t with 0 for false. The change is
        // read back both from the native object and through the getter.
        setLayout(self, 0);
        EXPECT_FALSE(behaviour->GetUseGUILayout());
        EXPECT_FALSE(getLayout(self));
        EXPECT_EQ(ScriptingApi::StringToUTF8(className(self)), core::string("PlainStart"));

        const auto isBehaviour = Resolve<bool (*)(ScriptingObjectPtr)>(
            "LudexEngine.MonoBehaviour::IsObjectMonoBehaviour(LudexEngine.Object)");
        ASSERT_NE(nullptr, isBehaviour);
        EXPECT_TRUE(isBehaviour(self));

        // A missing receiver, or a missing object to test, raises NullReferenceException with no
        // message before reaching the engine.
        const auto raisesBareNullReference = [](auto call) {
            // Only a managed exception is caught. It counts when its class is
            // NullReferenceException and its message is either null or empty, so both forms of "no
            // message" pass.
            try
            {
                call();
            }
            catch (const ostrel::ManagedException& e)
            {
                ScriptingObjectPtr thrown = reinterpret_cast<ScriptingObjectPtr>(e.Get());
                System::String* message = reinterpret_cast<System::Exception*>(e.Get())->get_Message();
                return std::string(ScriptingApi::ClassName(ScriptingApi::ObjectClass(thrown))) ==
                    "NullReferenceException" &&
                    (message == nullptr ||
                        ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(message)).empty());
            }
            // Reached only when the call returned normally, which means that nothing was raised.
            return false;
        };
        EXPECT_TRUE(raisesBareNullReference([&] { className(nullptr); }));
        EXPECT_TRUE(raisesBareNullReference([&] { isBehaviour(nullptr); }));
    }

    TEST_F(MonoBehaviourBindingsTest, InvokesRunByNameAndCancelByName)
    {
        RegisterAllInternalCalls();
        typedef bool (*NameQuery)(ScriptingObjectPtr, ScriptingStringPtr);
        const auto invoke = Resolve<void (*)(ScriptingObjectPtr, ScriptingStringPtr, float, float)>(
            "LudexEngine.MonoBehaviour::InvokeDelayed(LudexEngine.MonoBehaviour,System.String,System.Single,System.Single)");
        const auto cancel = Resolve<void (*)(ScriptingObjectPtr, ScriptingStringPtr)>(
            "LudexEngine.MonoBehaviour::CancelInvoke(LudexEngine.MonoBehaviour,System.String)");
        const auto cancelAll = Resolve<void (*)(ScriptingObjectPtr)>(
            "LudexEngine.MonoBehaviour::Internal_CancelInvokeAll(LudexEngine.MonoBehaviour)");
        const auto isInvoking = Resolve<NameQuery>(
            "LudexEngine.MonoBehaviour::IsInvoking(LudexEngine.MonoBehaviour,System.String)");
        const auto isInvokingAll = Resolve<bool (*)(ScriptingObjectPtr)>(
            "LudexEngine.MonoBehaviour::Internal_IsInvokingAll(LudexEngine.MonoBehaviour)");
        ASSERT_TRUE(invoke && cancel && cancelAll && isInvoking && isInvokingAll);

        MonoBehaviour* behaviour = AddScript("holder", "LifeScript");
        ScriptingObjectPtr self = behaviour->GetInstance();
        const auto name = [](const char* text) { return ScriptingApi::NewString(text); };
        // This frame gets the start-up calls out of the way, and the clear drops their records.
        // The frame passes do not call OnDestroy by themselves, so a later record of it can only
        // come from the invoke.
        RunFrame();
        Calls().clear();

        // A one-off invoke runs once; another name's cancel leaves it pending.
        invoke(self, name("OnDestroy"), 0, 0);
        EXPECT_TRUE(isInvoking(self, name("OnDestroy")));
        EXPECT_TRUE(isInvokingAll(self));
        cancel(self, name("Update"));
        EXPECT_TRUE(isInvoking(self, name("OnDestroy")));
        RunFrame();
        EXPECT_EQ(1, std::count(Calls().begin(), Calls().end(), std::string("holder.OnDestroy")));
        EXPECT_FALSE(isInvokingAll(self));

        // A repeating invoke of a missing method stays, silently, until it is cancelled.
        m_Log.Clear();
        // The two invokes outlast the frame for different reasons: the first repeats at a rate of
        // 1, and the second is a one-off with a delay of 5. The second has a null name, which is
        // accepted and can be queried like any other.
        invoke(self, name("Missing"), 0, 1);
        invoke(self, nullptr, 5, 0);
        RunFrame();
        EXPECT_EQ(0u, m_Log.Count());
        EXPECT_TRUE(isInvoking(self, name("Missing")));
        EXPECT_TRUE(isInvoking(self, nullptr));
        cancel(self, name("Missing"));
        EXPECT_FALSE(isInvoking(self, name("Missing")));
        // Cancelling "Missing" leaves the null-named invoke pending, so the query for all names
        // still answers true until cancelAll.
        EXPECT_TRUE(isInvokingAll(self));
        cancelAll(self);
        EXPECT_FALSE(isInvokingAll(self));

        bool raised = false;
        try
        {
            invoke(nullptr, name("OnDestroy"), 0, 0);
        }
        catch (const ostrel::ManagedException&)
        {
            raised = true;
        }
        // The call with a null receiver must raise, and must leave nothing scheduled on the
        // behaviour used before.
        EXPECT_TRUE(raised);
        EXPECT_FALSE(isInvokingAll(self));
    }

    TEST_F(MonoBehaviourBindingsTest, ScriptObjectsShowTheirScriptClassFullName)
    {
        RegisterAllInternalCalls();
        // One component and one script asset, since they get their names differently: "Hero"
        // belongs to the game object, "Settings" to the asset itself. Both are followed by the
        // class with its namespace in parentheses.
        const struct
        {
            MonoBehaviour* behaviour;
            const char* text;
        } cases[] = {
            {AddScript("Hero", "PlainStart"), "Hero (MonoTests.PlainStart)"},
            {LoadAsset("Settings", "AssetScript"), "Settings (MonoTests.AssetScript)"},
        };
        for (const auto& c : cases)
        {
            auto* self = reinterpret_cast<LudexEngine::Object*>(c.behaviour->GetInstance());
            ASSERT_NE(nullptr, self) << c.text;
            const auto text = reinterpret_cast<ScriptingStringPtr>(LudexEngine::Object::ToString(self));
            EXPECT_EQ(std::string(ScriptingApi::StringToUTF8(text).c_str()), c.text);
        }
    }
}

#include <gtest/gtest.h>

#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"

using namespace MonoTests;

namespace
{
    class MonoBehaviourBindingsTest : public ScriptBehaviourTest
    {
    protected:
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
        ASSERT_TRUE(getLayout && setLayout && className);

        MonoBehaviour* behaviour = AddScript("holder", "PlainStart");
        ScriptingObjectPtr self = behaviour->GetInstance();
        EXPECT_TRUE(getLayout(self));
        setLayout(self, 0);
        EXPECT_FALSE(behaviour->GetUseGUILayout());
        EXPECT_FALSE(getLayout(self));
        EXPECT_EQ(ScriptingApi::StringToUTF8(className(self)), core::string("PlainStart"));

        // A missing receiver raises NullReferenceException before reaching the engine.
        bool raised = false;
        try
        {
            className(nullptr);
        }
        catch (const ostrel::ManagedException& e)
        {
            raised = std::string(ScriptingApi::ClassName(ScriptingApi::ObjectClass(
                         reinterpret_cast<ScriptingObjectPtr>(e.Get())))) == "NullReferenceException";
        }
        EXPECT_TRUE(raised);
    }
}

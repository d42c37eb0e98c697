// Data objects made from scripts: by type, with or without their defaults and awakening, and by
// the managed constructor, which warns and still binds a working native object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Scripting/ScriptableObjectCreation.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"

namespace
{
    class ScriptableObjectCreationTest : public MonoTests::ScriptBehaviourTest
    {
    protected:
        void SetUp() override
        {
            ScriptBehaviourTest::SetUp();
            RegisterAllInternalCalls();
            // The call record is shared between tests, so each one starts with an empty list.
            MonoTests::Calls().clear();
        }
        // Finds the native side of a managed object and puts its instance ID on the fixture's
        // list. The result is null when the object has no native side, so callers check it before
        // use.
        MonoBehaviour* Keep(ScriptingObjectPtr managed)
        {
            auto* native = static_cast<MonoBehaviour*>(ScriptingObjectGetNativePtr(managed));
            if (native != nullptr)
                m_Objects.push_back(native->GetInstanceID());
            return native;
        }
        static ScriptingObjectPtr TypeOfScript(const char* name)
        {
            return ScriptingApi::ClassToTypeObject(ScriptClass(name));
        }
    };
}

TEST_F(ScriptableObjectCreationTest, ByTypeAwakensOnlyWhenAsked)
{
    for (bool apply : {true, false})
    {
        // The second pass expects an empty record and would otherwise still see the three calls of
        // the first.
        MonoTests::Calls().clear();
        ScriptingObjectPtr managed = Scripting::CreateScriptableObjectWithType(TypeOfScript("AssetScript"), apply);
        ASSERT_NE(nullptr, managed) << apply;
        MonoBehaviour* native = Keep(managed);
        ASSERT_NE(nullptr, native);
        // The native object gets an instance ID and is bound to its managed one in both passes;
        // only the awakening depends on the flag.
        EXPECT_NE(0, native->GetInstanceID());
        EXPECT_EQ(managed, native->GetInstance());
        EXPECT_EQ(ScriptClass("AssetScript"), ScriptingApi::ObjectClass(managed));
        // The part before the dot is the object's name, which is empty for an object just created.
        EXPECT_EQ(
            apply ? (std::vector<std::string>{".Awake", ".OnEnableINTERNAL", ".OnEnable"}) : std::vector<std::string>{},
            MonoTests::Calls())
            << apply;
    }
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ScriptableObjectCreationTest, ByTypeRefusesWhatCannotBeADataObject)
{
    EXPECT_EQ(nullptr, Scripting::CreateScriptableObjectWithType(nullptr, true));
    EXPECT_EQ(nullptr, Scripting::CreateScriptableObjectWithType(TypeOfScript("NotAScript"), true));
    // Two refusals but one message: the null type is turned down silently, and only the unsuitable
    // class is reported.
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Instance of NotAScript couldn't be created. The the script class needs to derive from ScriptableObject.",
        m_Log.Messages()[0]);
}

TEST_F(ScriptableObjectCreationTest, TheManagedConstructorWarnsAndBindsANativeObject)
{
    auto* asset = ostrel::New<MonoTests::AssetScript>();
    // The constructor is a separate step after the allocation, and the two together do what "new"
    // does in managed code. The native object checked below is bound during this call.
    asset->_ctor();
    ScriptingObjectPtr managed = reinterpret_cast<ScriptingObjectPtr>(static_cast<System::Object*>(asset));
    MonoBehaviour* native = Keep(managed);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(managed, native->GetInstance());
    EXPECT_EQ(ScriptClass("AssetScript"), native->GetClass());
    // This path awakens the object just as creation by type does when asked to, with the same
    // three calls in the same order.
    EXPECT_EQ((std::vector<std::string>{".Awake", ".OnEnableINTERNAL", ".OnEnable"}), MonoTests::Calls());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("MonoTests.AssetScript must be instantiated using the ScriptableObject.CreateInstance method instead of "
              "new AssetScript.",
        m_Log.Messages()[0]);
    EXPECT_EQ("Runtime/Scripting/Scripting", m_Log.Entries()[0].file);

    // An object that already has its native side keeps it, silently.
    m_Log.Clear();
    // The same managed object is passed in again, so getting the same native pointer back shows
    // that no second native object was bound to it.
    EXPECT_EQ(native, Scripting::CreateScriptableObjectFromManaged(managed));
    EXPECT_EQ(0u, m_Log.Count());
}

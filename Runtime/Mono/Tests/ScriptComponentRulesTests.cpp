// The script rules of adding components: native requirements named through an engine namespace in
// another letter case, required script types without a script, and the one-line refusal of a second
// script of a class that forbids another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"

namespace ScriptComponentRuleTests
{
    // A native component that script code names through a managed type of the same name.
    class RuleNativePart : public Component
    {
        LUDEX_DECLARE_OBJECT(RuleNativePart, Component)
    public:
        // The creation mode is passed straight to the base class; the type adds no state, because
        // the test only needs a native class that can be found by this name.
        RuleNativePart(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    LUDEX_IMPLEMENT_CLASS(RuleNativePart, Component, 936201, "")

    std::vector<std::string> RuleComponentNames(const GameObject& go)
    {
        // One entry per component, in index order, so comparing the whole list checks the order of
        // the components as well as their types. A script component reads as type, colon, class,
        // as in "MonoBehaviour:SingleBase".
        std::vector<std::string> names;
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            const Component* component = go.GetComponentAtIndex(i);
            std::string name = component->GetType()->GetName();
            // A script component without a script keeps its bare type name, since GetScript may
            // return null.
            if (component->IsScriptBehaviour())
                if (MonoScript* script = static_cast<const MonoBehaviour*>(component)->GetScript())
                    name += std::string(":") + script->GetScriptClassName().c_str();
            names.push_back(name);
        }
        return names;
    }
}

// The engine namespace in capitals: still the engine's.
namespace LUDEXENGINE
{
    struct RuleNativePart : LudexEngine::Component
    {
    };
}

namespace MonoTests
{
    // Has no script asset.
    struct RuleUnscripted : LudexEngine::MonoBehaviour
    {
    };
    struct RuleNeedsNative : LudexEngine::MonoBehaviour
    {
    };
}

OSTREL_NAMESPACE(LUDEXENGINE, "MonoScriptTests.dll")

OSTREL_CLASS(LUDEXENGINE::RuleNativePart, LudexEngine::Component)
{}
OSTREL_CLASS(MonoTests::RuleUnscripted, LudexEngine::MonoBehaviour)
{}
OSTREL_CLASS(MonoTests::RuleNeedsNative, LudexEngine::MonoBehaviour)
{
    // One attribute carries both requirements: the first type has a native class of the same name,
    // the second is a script class without a script. A single add therefore meets the fulfilled
    // and the skipped case together.
    OSTREL_ATTRIBUTE_INIT(
        LudexEngine::RequireComponent, attribute->m_Type0 = ostrel::TypeObjectOf<LUDEXENGINE::RuleNativePart>();
        attribute->m_Type1 = ostrel::TypeObjectOf<MonoTests::RuleUnscripted>())
}

namespace MonoTests
{
    using ScriptComponentRuleTests::RuleComponentNames;

    TEST_F(ScriptBehaviourTest, AScriptsNativeRequirementInAnotherCaseIsAddedAndOneWithoutAScriptIsSkipped)
    {
        // Only the requiring class is given a script here, which leaves RuleUnscripted as the
        // required type that has none.
        Script("RuleNeedsNative");
        GameObject* go = NewGameObject("go");
        core::string error;
        Component* added = AddComponent(*go, TypeOf<MonoBehaviour>(), ScriptClass("RuleNeedsNative"), &error);
        ASSERT_NE(nullptr, added);
        EXPECT_EQ("", std::string(error.c_str()));
        // The native part comes first, so a requirement is in place before the component that
        // asked for it. A list of exactly two entries also shows that nothing was added for
        // RuleUnscripted.
        EXPECT_EQ((std::vector<std::string>{"RuleNativePart", "MonoBehaviour:RuleNeedsNative"}),
            RuleComponentNames(*go));
        // Skipping the requirement is silent: it neither fills the error string nor writes to the
        // log.
        EXPECT_EQ(0u, m_Log.Count());
    }

    TEST_F(ScriptBehaviourTest, ASecondScriptOfTheClassThatForbidsAnotherIsRefusedInOneLine)
    {
        Script("SingleBase");
        GameObject* go = NewGameObject("go");
        // The first add has to succeed, otherwise the refusal below would not be about a second
        // script.
        ASSERT_NE(nullptr, AddComponent(*go, TypeOf<MonoBehaviour>(), ScriptClass("SingleBase")));
        core::string error;
        EXPECT_EQ(nullptr, AddComponent(*go, TypeOf<MonoBehaviour>(), ScriptClass("SingleBase"), &error));
        EXPECT_EQ("Can't add 'SingleBase' to go because a 'SingleBase' is already added to the game object!",
            std::string(error.c_str()));
        // The refusal leaves the first component in place and no partly made second one behind.
        EXPECT_EQ((std::vector<std::string>{"MonoBehaviour:SingleBase"}), RuleComponentNames(*go));
    }
}

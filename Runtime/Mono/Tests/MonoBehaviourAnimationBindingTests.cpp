/*
 * Checks how a script behaviour's enabled flag is offered to animation curves, using a fake
 * animation module that keeps the binding registered with it. The fixture puts the fake in place
 * and creates the property binding again, so a test takes the binding from the fake and then
 * resolves a path, binds it, or reads and writes values through it. Tear-down returns the saved
 * module and registers with that one again.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Tests/RegisteringFakeAnimation.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"

using namespace MonoTests;

namespace
{
    typedef RegisteringFakeAnimation EnabledBindingFakeAnimation;

    class MonoBehaviourAnimationBindingTest : public ScriptBehaviourTest
    {
    protected:
        void SetUp() override
        {
            ScriptBehaviourTest::SetUp();
            // The animation module's interface is set aside for the fake one.
            m_Installed = &GetAnimationModule();
            // The module is cleared first, so that this Create has nothing to register with and
            // must leave Get() null; only the second one reaches the fake.
            SetAnimationModule(nullptr);
            MonoBehaviourPropertyBinding::Destroy();
            MonoBehaviourPropertyBinding::Create();  // no animation module: nothing
            EXPECT_EQ(nullptr, MonoBehaviourPropertyBinding::Get());
            SetAnimationModule(&m_Animation);
            MonoBehaviourPropertyBinding::Create();
        }
        void TearDown() override
        {
            // Destroyed while the fake is still installed, because m_Animation goes away with the
            // fixture and must not hold the live binding.
            MonoBehaviourPropertyBinding::Destroy();
            SetAnimationModule(m_Installed);
            MonoBehaviourPropertyBinding::Create();
            ScriptBehaviourTest::TearDown();
        }
        EnabledBindingFakeAnimation m_Animation;
        IAnimation* m_Installed = nullptr;
    };
}

TEST_F(MonoBehaviourAnimationBindingTest, RegistersForScriptBehavioursAndMatchesOnlyTheEnabledFloatCurve)
{
    IAnimationBinding* binding = m_Animation.registered;
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(MonoBehaviourPropertyBinding::Get(), binding);
    EXPECT_EQ(TypeOf<MonoBehaviour>(), m_Animation.registeredType);
    EXPECT_EQ(24, m_Animation.registeredBindingType);

    GenericBinding resolved;
    // Each refusal differs from the accepted call in one input: the flag, the letter case, or a
    // suffix on the name.
    EXPECT_FALSE(binding->ResolvePath("m_Enabled", true, resolved));
    EXPECT_FALSE(binding->ResolvePath("m_enabled", false, resolved));
    EXPECT_FALSE(binding->ResolvePath("m_Enabled.x", false, resolved));
    ASSERT_TRUE(binding->ResolvePath("m_Enabled", false, resolved));

    MonoBehaviour* behaviour = AddScript("animated", "LifeScript");
    int32_t index = -1;
    EXPECT_EQ(TypeOf<bool>(), binding->BindProperty(*behaviour, resolved, index));
    GenericBinding asReference = resolved;
    asReference.isObjectReference = true;
    EXPECT_EQ(nullptr, binding->BindProperty(*behaviour, asReference, index));
    EXPECT_EQ(0, binding->ReadObjectReference(BoundCurve{behaviour, 0}));
}

TEST_F(MonoBehaviourAnimationBindingTest, CurveValuesSwitchTheEnabledFlagAtTheThreshold)
{
    IAnimationBinding* binding = m_Animation.registered;
    ASSERT_NE(nullptr, binding);
    MonoBehaviour* behaviour = AddScript("animated", "LifeScript");
    const BoundCurve curve{behaviour, 0};
    EXPECT_EQ(1.0f, binding->ReadFloat(curve));

    // The size of the value decides, not its sign: -0.002 enables and -0.0005 disables. The rows
    // alternate, so each write has to flip the state left by the row before.
    struct ThresholdCase
    {
        float value;
        bool enabled;
    } cases[] = {{0.0005f, false}, {0.002f, true}, {0.0f, false}, {-0.002f, true}, {-0.0005f, false}, {1.0f, true}};
    for (const ThresholdCase& c : cases)
    {
        binding->WriteFloat(curve, c.value);
        EXPECT_EQ(c.enabled, behaviour->GetEnabled()) << c.value;
        EXPECT_EQ(c.enabled ? 1.0f : 0.0f, binding->ReadFloat(curve)) << c.value;
    }
}

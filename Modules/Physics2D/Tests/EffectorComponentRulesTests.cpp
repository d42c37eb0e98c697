// Effectors under the component rules: a second effector conflicts with the one present, and two
// effectors required by one request conflict with each other before anything is added.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <string>

#include "Modules/Physics2D/AreaEffector2D.h"
#include "Modules/Physics2D/Effector2D.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

using namespace Physics2DTests;

namespace EffectorRuleTests
{
    // A second concrete effector that applies nothing.
    class RuleQuietEffector2D : public Effector2D
    {
        LUDEX_DECLARE_OBJECT(RuleQuietEffector2D, Effector2D)
    public:
        RuleQuietEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}
        // With an empty body here and false below, this class brings in little beyond its type, so
        // a refusal in these tests comes from the component rules and not from effector behaviour.
        void ApplyForces(float) override {}
        bool CollectsContacts() const override { return false; }
    };
    // Requires both effectors.
    class RulePairedEffectors : public Component
    {
        LUDEX_DECLARE_OBJECT(RulePairedEffectors, Component)
    public:
        RulePairedEffectors(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    LUDEX_IMPLEMENT_CLASS(RuleQuietEffector2D, Effector2D, 936301, "")
    LUDEX_IMPLEMENT_CLASS(RulePairedEffectors, Component, 936302, "")

    const ClassDescriptor* const s_EffectorRulePairs[][2] = {
        {TypeOf<RulePairedEffectors>(), TypeOf<AreaEffector2D>()},
        {TypeOf<RulePairedEffectors>(), TypeOf<RuleQuietEffector2D>()},
    };
    // The count is written by hand beside the table and has to grow with it: two rows, so 2.
    const ComponentRequirementList s_EffectorRuleList = {s_EffectorRulePairs, 2};

    class EffectorComponentRulesTest : public Physics2DTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // GoogleTest runs this once, before the first test of the suite. The pairs are
            // registered ahead of the Cleanup call, and both come before a test asks for the
            // required set.
            RegisterComponentRequirementList(s_EffectorRuleList);
            ComponentRequirement::Cleanup();
        }
    };

    TEST_F(EffectorComponentRulesTest, ASecondEffectorConflictsWithTheOnePresent)
    {
        GameObject& go = NewObject("area");
        AddBox(go, Vector2f(2, 2));
        core::string error;
        ASSERT_NE(nullptr, AddComponent(go, TypeOf<AreaEffector2D>(), nullptr, &error));
        const int count = go.GetComponentCount();
        // The first round repeats the class already there, the second tries another class with the
        // same effector base. Both are refused, so the conflict follows the shared base and not
        // the exact type.
        for (const ClassDescriptor* type : {TypeOf<AreaEffector2D>(), TypeOf<RuleQuietEffector2D>()})
        {
            EXPECT_EQ(nullptr, AddComponent(go, type, nullptr, &error));
            // The text names the concrete class found on the object, so the second round reports
            // 'RuleQuietEffector2D' against 'AreaEffector2D'.
            EXPECT_EQ("Can't add component '" + std::string(type->GetName()) +
                    "' to area because it conflicts with the existing 'AreaEffector2D' derived component!",
                std::string(error.c_str()));
        }
        EXPECT_EQ(count, go.GetComponentCount());
    }

    TEST_F(EffectorComponentRulesTest, TwoEffectorsOfOneRequestConflictAndNothingIsAdded)
    {
        GameObject& go = NewObject("area");
        AddBox(go, Vector2f(2, 2));
        const int count = go.GetComponentCount();
        // The required set is ordered; whichever effector comes second meets the first in the request.
        const ComponentClassSet& required = ComponentRequirement::GetRequiredComponents(TypeOf<RulePairedEffectors>());
        // Asserted rather than expected, because required[1] is read below.
        ASSERT_EQ(2u, required.size());
        core::string error;
        EXPECT_EQ(nullptr, AddComponent(go, TypeOf<RulePairedEffectors>(), nullptr, &error));
        // Neither effector is on the object yet, so this message names the common base
        // 'Effector2D' and lacks the word "existing".
        EXPECT_EQ("Can't add component '" + std::string(required[1]->GetName()) +
                "' to area because it conflicts with the 'Effector2D' derived component!",
            std::string(error.c_str()));
        // Equal to the count from before the request: neither the effector that came first nor the
        // requiring component stays behind.
        EXPECT_EQ(count, go.GetComponentCount());
    }
}

// Cloned behaviours join the update managers when awoken, as loaded ones do.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"

using namespace SceneTests;

namespace CloneBehaviourTests
{
    // Counts its updates and joins the update manager through its own list node, so that
    // membership shows up as a changing count.
    class TestCountingBehaviour : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(TestCountingBehaviour, Behaviour)
    public:
        TestCountingBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
        {
            // The list holds nodes, so the node needs this link back to reach the behaviour.
            node.behaviour = this;
        }
        void AttachToManagers() override { GetBehaviourManager().AddBehaviour(node, 0); }
        void DetachFromManagers() override { node.RemoveFromList(); }
        void Update() override { ++updates; }

        BehaviourListNode node;
        int updates = 0;
    };
    LUDEX_IMPLEMENT_CLASS(TestCountingBehaviour, Behaviour, 900511, "")

    class CloneBehaviourTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        SceneBuilder m_Scene;
    };

    TEST_F(CloneBehaviourTest, ClonedBehavioursJoinTheUpdateManagerUnlessDisabledOrInactive)
    {
        GameObject& root = m_Scene.Add("root");
        GameObject& sleeping = m_Scene.Add("sleeping", &root);
        m_Scene.ActivateRoots();
        auto* on = static_cast<TestCountingBehaviour*>(AddComponent(root, TypeOf<TestCountingBehaviour>()));
        auto* off = static_cast<TestCountingBehaviour*>(
            CreateAndAttachComponentForClass(root, TypeOf<TestCountingBehaviour>(), nullptr, nullptr));
        off->SetEnabled(false);
        // Added while its game object is still active; the SetActive(false) below is what takes it
        // out again.
        auto* inactive = static_cast<TestCountingBehaviour*>(AddComponent(sleeping, TypeOf<TestCountingBehaviour>()));
        sleeping.SetActive(false);
        ASSERT_TRUE(on->IsAddedToManagers());
        ASSERT_FALSE(inactive->IsAddedToManagers());

        GameObject* clone = dynamic_ludex_cast<GameObject>(CloneObject(root));
        ASSERT_NE(clone, nullptr);
        // Index 0 is the transform, so the two behaviours of the root sit at 1 and 2 in the order
        // they were added.
        auto* cOn = static_cast<TestCountingBehaviour*>(clone->GetComponentAtIndex(1));
        auto* cOff = static_cast<TestCountingBehaviour*>(clone->GetComponentAtIndex(2));
        GameObject& cSleeping = clone->QueryTransform()->GetChild(0).GetGameObject();
        auto* cInactive = static_cast<TestCountingBehaviour*>(cSleeping.GetComponentAtIndex(1));
        EXPECT_TRUE(cOn->IsAddedToManagers());
        EXPECT_FALSE(cOff->GetEnabled());
        EXPECT_FALSE(cOff->IsAddedToManagers());
        EXPECT_FALSE(cSleeping.IsSelfActive());
        EXPECT_FALSE(cInactive->IsAddedToManagers());

        // One update must reach the source and its clone once each. A count of 2 on the clone
        // would mean that it had joined the list twice.
        GetBehaviourManager().Update();
        EXPECT_EQ(cOn->updates, 1);
        EXPECT_EQ(on->updates, 1);
        EXPECT_EQ(cOff->updates, 0);
        EXPECT_EQ(cInactive->updates, 0);

        DestroyObjectHighLevel(clone);
        GetBehaviourManager().Update();
        // The clone has to leave the list when it is destroyed, while the source keeps its place
        // and reaches its second update.
        EXPECT_EQ(on->updates, 2);
    }
}

// Colliders woken before their body: the collider has the body's actor made and sits on it at once,
// for components waking between the two as well.
#include <vector>

#include "Modules/Physics/Tests/PhysicsBodyTestSupport.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{
    // Records, when it wakes, the body each collider of its object and of its children is attached to.
    class AttachProbe : public Component
    {
        LUDEX_DECLARE_OBJECT(AttachProbe, Component)
    public:
        AttachProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        void AwakeFromLoad(int32_t awakeMode) override
        {
            Super::AwakeFromLoad(awakeMode);
            Transform& transform = *GetGameObject().QueryTransform();
            Record(GetGameObject());
            for (int i = 0; i < transform.GetChildrenCount(); ++i)
                Record(transform.GetChild(i).GetGameObject());
        }
        static void Record(const GameObject& go)
        {
            for (int c = 0; c < go.GetComponentCount(); ++c)
                if (Collider* collider = dynamic_ludex_cast<Collider>(go.GetComponentAtIndex(c)))
                    s_Seen.push_back(collider->GetAttachedRigidbody());
        }
        static std::vector<const Rigidbody*> s_Seen;
    };
    std::vector<const Rigidbody*> AttachProbe::s_Seen;

    LUDEX_IMPLEMENT_CLASS_FULL(AttachProbe, Component, 955307, "", &ProduceObjectOfType<AttachProbe>, false, false,
        nullptr, nullptr, nullptr)
}

TEST_F(PhysicsBodyTest, AColliderWokenBeforeItsBodyHasTheBodysActorMadeAndAttachesToIt)
{
    GameObject& parent = NewObject("parent", nullptr, Vector3f(0, 2, 0));
    GameObject& child = NewObject("child", &parent, Vector3f(1, 0, 0));
    BoxCollider& childBox = AddBox(child, Vector3f(1, 1, 1));
    BoxCollider& box = AddBox(parent, Vector3f(1, 1, 1));
    Add<AttachProbe>(parent);
    Rigidbody& body = Add<Rigidbody>(parent);
    AttachProbe::s_Seen.clear();
    LogCapture log;
    Wake(parent);

    // The child's collider wakes first of all, the parent's box before the probe and the body.
    ASSERT_EQ(2u, AttachProbe::s_Seen.size());
    EXPECT_EQ(&body, AttachProbe::s_Seen[0]);
    EXPECT_EQ(&body, AttachProbe::s_Seen[1]);
    ASSERT_NE(nullptr, body.GetActor());
    EXPECT_EQ(&body, box.GetAttachedRigidbody());
    EXPECT_EQ(&body, childBox.GetAttachedRigidbody());
    EXPECT_EQ(body.GetActor(), box.GetActor());
    EXPECT_EQ(body.GetActor(), childBox.GetActor());
    EXPECT_EQ(2u, body.GetActor()->getNbShapes());
    EXPECT_EQ(0u, log.CountOfType(LogType_Error));
}

// A probe component that records the six contact messages its game object receives, and scenes
// of colliders resting on a ground for the contact message tests.
#pragma once

#include <string>
#include <vector>

#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/Component.h"

namespace Physics2DTests
{
    // One message as a probe saw it. For a collision, "other" is the other collider from the
    // receiver's side and the counts are the snapshot's. Records compare by names, not IDs.
    struct ContactRecord2D
    {
        std::string self;
        std::string message;
        int32_t other = 0;
        std::string otherName;
        int32_t state = 0;
        int32_t entryCount = 0;
        int32_t pointCount = 0;
        uint32_t restrictions = 0;
        // Not compared: the snapshot's normal impulses summed, its first entry's normal and the
        // relative velocity at that entry's first point.
        float normalImpulse = 0.0f;
        Vector2f normal;
        Vector2f relativeVelocity;

        bool operator<(const ContactRecord2D& o) const;
        bool operator==(const ContactRecord2D& o) const;
    };

    class ContactProbe2D : public Component
    {
        LUDEX_DECLARE_OBJECT(ContactProbe2D, Component)
    public:
        ContactProbe2D(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        static std::vector<ContactRecord2D> s_Log;
        static void InitializeClass();
    };

    // Gives each of s_Targets a probe when its game object is told s_On (an enter or stay message).
    class ProbeAdder2D : public Component
    {
        LUDEX_DECLARE_OBJECT(ProbeAdder2D, Component)
    public:
        ProbeAdder2D(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        static std::vector<GameObject*> s_Targets;
        static const MessageIdentifier* s_On;
        static void InitializeClass();
    };

    class ContactMessagesTest : public Physics2DTest
    {
    protected:
        struct BoxOnGround
        {
            Collider2D* groundCollider = nullptr;
            Rigidbody2D* body = nullptr;
            Collider2D* shape = nullptr;
        };

        void SetUp() override;
        void TearDown() override;

        // A static ground 20 wide, its top at y = 0, on "ground" with a probe.
        GameObject& MakeProbedGround();
        // The ground, and a unit box resting on it: the body on "body", its collider on the child
        // "shape"; all three probed.
        BoxOnGround MakeBoxOnGround(float x = 0.0f);
        // An unprobed ground and a unit box "box" (body and collider on one object) resting on it.
        GameObject& MakeQuietBoxOnGround();
        void AddProbe(GameObject& go);

        PhysicsContacts2D& Contacts() { return *Scene().GetContacts(); }
        const std::vector<ContactRecord2D>& Log() const { return ContactProbe2D::s_Log; }
        void Clear() { ContactProbe2D::s_Log.clear(); }
        std::vector<std::string> Names() const;
        size_t Count(const char* message) const;

        GameObject* m_Ground = nullptr;
    };
}

/*
 * Test probes write each contact message they receive into one static log, which the fixture's
 * helpers read back as names and counts. InitializeClass registers a callback per message for the
 * probe type, and each callback turns its argument into a record appended to s_Log. A second
 * component uses the same registration to add probes to chosen objects from inside a handler,
 * while messages are still going out. The log, the targets and the chosen message are static and
 * outlive a test, so the fixture resets them around each one.
 */
#include "Modules/Physics2D/Tests/ContactMessages2DTestSupport.h"

#include <tuple>

#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace Physics2DTests
{
    namespace
    {
        // The cast from void* relies on the callbacks that call this being registered for
        // ContactProbe2D alone.
        std::string NameOfReceiver(void* receiver)
        {
            const GameObject* go = static_cast<ContactProbe2D*>(receiver)->GetGameObjectPtr();
            return go ? std::string(go->GetName()) : std::string();
        }

        std::string NameOfCollider(const Collider2D* collider)
        {
            const GameObject* go = collider ? collider->GetGameObjectPtr() : nullptr;
            return go ? std::string(go->GetName()) : std::string();
        }

        // The message is a template argument because the callback takes its name from nowhere
        // else: each registration instantiates its own copy, which stamps its own name on the
        // record.
        template<const MessageIdentifier* Message>
        void OnTriggerMessage(void* receiver, int32_t, MessageArgument& argument)
        {
            ContactRecord2D record;
            record.self = NameOfReceiver(receiver);
            record.message = Message->name;
            const Collider2D* other = argument.GetData<Collider2D*>();
            record.other = other ? other->GetInstanceID() : 0;
            record.otherName = NameOfCollider(other);
            record.restrictions = GetExecutionRestrictions();
            ContactProbe2D::s_Log.push_back(record);
        }

        template<const MessageIdentifier* Message>
        void OnCollisionMessage(void* receiver, int32_t, MessageArgument& argument)
        {
            const PhysicsContactPair2D* pair = argument.GetData<const PhysicsContactPair2D*>();
            ContactRecord2D record;
            record.self = NameOfReceiver(receiver);
            record.message = Message->name;
            // The pair stores its colliders in a fixed order, so the other side depends on who is
            // being told: a receiver equal to colliders[0] gets colliders[1], and otherwise
            // colliders[0] is taken.
            const Collider2D* other = pair->receiver == pair->colliders[0] ? pair->colliders[1] : pair->colliders[0];
            record.other = other ? other->GetInstanceID() : 0;
            record.otherName = NameOfCollider(other);
            record.state = pair->state;
            record.entryCount = pair->entryCount;
            for (int32_t i = 0; i < pair->entryCount; ++i)
            {
                const PhysicsContactEntry2D& entry = pair->entries[i];
                record.pointCount += entry.pointCount;
                // Impulses are read for at most two points an entry, while pointCount above is
                // added in full. One entry with two points of impulse 0.1 gives pointCount 2 and
                // normalImpulse 0.2.
                for (int32_t p = 0; p < entry.pointCount && p < 2; ++p)
                    record.normalImpulse += entry.normalImpulses[p];
            }
            // An exit can arrive with no entries; the first entry is then not read, and the normal
            // and velocity keep their defaults.
            if (pair->entryCount > 0)
            {
                record.normal = pair->entries[0].normal;
                record.relativeVelocity = pair->entries[0].relativeVelocities[0];
            }
            // Read inside the handler, so the record keeps the restrictions in force during the
            // dispatch, which a test can't see once the step has returned.
            record.restrictions = GetExecutionRestrictions();
            ContactProbe2D::s_Log.push_back(record);
        }
    }

    // Orders by the same six fields that operator== compares, so two logs with the same records in
    // a different order become equal once sorted. The restrictions are left out of both.
    bool ContactRecord2D::operator<(const ContactRecord2D& o) const
    {
        return std::tie(self, message, otherName, state, entryCount, pointCount) <
            std::tie(o.self, o.message, o.otherName, o.state, o.entryCount, o.pointCount);
    }

    bool ContactRecord2D::operator==(const ContactRecord2D& o) const
    {
        return std::tie(self, message, otherName, state, entryCount, pointCount) ==
            std::tie(o.self, o.message, o.otherName, o.state, o.entryCount, o.pointCount);
    }

    std::vector<ContactRecord2D> ContactProbe2D::s_Log;

    void ContactProbe2D::InitializeClass()
    {
        MessageHandler& handler = GetMessageHandler();
        const ClassDescriptor* type = TypeOf<ContactProbe2D>();
        // The identifier passed as the key and the one in the template argument must be the same,
        // or the records would carry another message's name.
        handler.RegisterMessageCallback(type, kOnTriggerEnter2D, &OnTriggerMessage<&kOnTriggerEnter2D>,
            kOnTriggerEnter2D.parameterType);
        handler.RegisterMessageCallback(type, kOnTriggerStay2D, &OnTriggerMessage<&kOnTriggerStay2D>,
            kOnTriggerStay2D.parameterType);
        handler.RegisterMessageCallback(type, kOnTriggerExit2D, &OnTriggerMessage<&kOnTriggerExit2D>,
            kOnTriggerExit2D.parameterType);
        handler.RegisterMessageCallback(type, kOnCollisionEnter2D, &OnCollisionMessage<&kOnCollisionEnter2D>,
            kOnCollisionEnter2D.parameterType);
        handler.RegisterMessageCallback(type, kOnCollisionStay2D, &OnCollisionMessage<&kOnCollisionStay2D>,
            kOnCollisionStay2D.parameterType);
        handler.RegisterMessageCallback(type, kOnCollisionExit2D, &OnCollisionMessage<&kOnCollisionExit2D>,
            kOnCollisionExit2D.parameterType);
    }

    LUDEX_IMPLEMENT_CLASS_FULL(ContactProbe2D, Component, 955020, "", &ProduceObjectOfType<ContactProbe2D>, false,
        false, &ContactProbe2D::InitializeClass, nullptr, nullptr)

    namespace
    {
        template<const MessageIdentifier* Message>
        void AddProbesOn(void*, int32_t, MessageArgument&)
        {
            // Compares addresses, so s_On has to point at the global identifier itself, not at a
            // copy.
            if (ProbeAdder2D::s_On != Message)
                return;
            for (GameObject* target : ProbeAdder2D::s_Targets)
                AddComponent(*target, TypeOf<ContactProbe2D>());
            // Emptying the list makes this happen once: with three targets and several stay
            // messages in a step, the first adds three probes and the rest add none. Otherwise
            // targets would gain a further probe, and log twice, at each later message.
            ProbeAdder2D::s_Targets.clear();
        }
    }

    std::vector<GameObject*> ProbeAdder2D::s_Targets;
    const MessageIdentifier* ProbeAdder2D::s_On = nullptr;

    // Just these three messages are hooked up; with s_On set to another one, the targets stay
    // unprobed.
    void ProbeAdder2D::InitializeClass()
    {
        MessageHandler& handler = GetMessageHandler();
        const ClassDescriptor* type = TypeOf<ProbeAdder2D>();
        handler.RegisterMessageCallback(type, kOnTriggerEnter2D, &AddProbesOn<&kOnTriggerEnter2D>,
            kOnTriggerEnter2D.parameterType);
        handler.RegisterMessageCallback(type, kOnTriggerStay2D, &AddProbesOn<&kOnTriggerStay2D>,
            kOnTriggerStay2D.parameterType);
        handler.RegisterMessageCallback(type, kOnCollisionStay2D, &AddProbesOn<&kOnCollisionStay2D>,
            kOnCollisionStay2D.parameterType);
    }

    LUDEX_IMPLEMENT_CLASS_FULL(ProbeAdder2D, Component, 955022, "", &ProduceObjectOfType<ProbeAdder2D>, false, false,
        &ProbeAdder2D::InitializeClass, nullptr, nullptr)

    void ContactMessagesTest::SetUp()
    {
        Physics2DTest::SetUp();
        Clear();
    }

    void ContactMessagesTest::TearDown()
    {
        // The base goes first, so whatever is logged while it tears down is cleared too, and no
        // pointers to this test's objects stay in s_Targets.
        Physics2DTest::TearDown();
        Clear();
        ProbeAdder2D::s_Targets.clear();
        ProbeAdder2D::s_On = nullptr;
    }

    void ContactMessagesTest::AddProbe(GameObject& go)
    {
        Add<ContactProbe2D>(go);
    }

    GameObject& ContactMessagesTest::MakeProbedGround()
    {
        GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
        AddBox(ground, Vector2f(20, 1));
        AddProbe(ground);
        Wake(ground);
        // Remembered so that later MakeBoxOnGround calls put their boxes on this same ground.
        m_Ground = &ground;
        return ground;
    }

    ContactMessagesTest::BoxOnGround ContactMessagesTest::MakeBoxOnGround(float x)
    {
        BoxOnGround scene;
        GameObject& ground = m_Ground ? *m_Ground : MakeProbedGround();
        scene.groundCollider = ground.QueryComponent<Collider2D>();
        // A unit box centred at 0.5 has its bottom at 0, level with the ground's top, so it
        // touches from the first step.
        GameObject& body = NewObject("body", nullptr, Vector3f(x, 0.5f, 0));
        scene.body = &Add<Rigidbody2D>(body);
        AddProbe(body);
        // With the collider on a child, its object and the body's object are two separate
        // receivers, so one contact logs three records, the ground's included.
        GameObject& shape = NewObject("shape", &body);
        scene.shape = &AddBox(shape, Vector2f(1, 1));
        AddProbe(shape);
        Wake(body);
        return scene;
    }

    // Leaves m_Ground unset, so a later MakeBoxOnGround may build a ground of its own.
    GameObject& ContactMessagesTest::MakeQuietBoxOnGround()
    {
        GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
        AddBox(ground, Vector2f(20, 1));
        Wake(ground);
        GameObject& box = NewObject("box", nullptr, Vector3f(0, 0.5f, 0));
        Add<Rigidbody2D>(box);
        AddBox(box, Vector2f(1, 1));
        Wake(box);
        return box;
    }

    // Keeps the order of dispatch, giving entries such as "shape OnCollisionEnter2D", so tests can
    // check who is told first.
    std::vector<std::string> ContactMessagesTest::Names() const
    {
        std::vector<std::string> names;
        for (const ContactRecord2D& r : Log())
            names.push_back(r.self + " " + r.message);
        return names;
    }

    size_t ContactMessagesTest::Count(const char* message) const
    {
        size_t count = 0;
        for (const ContactRecord2D& r : Log())
            count += r.message == message ? 1 : 0;
        return count;
    }
}

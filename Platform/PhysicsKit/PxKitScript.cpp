/*
 * Packs its arguments into records and appends them to lists of contacts, triggers, poses and
 * broken constraints, in the order of the calls. Contact and trigger records also take the actors
 * and the scene their shapes have at that moment. RunFilterShader stands apart: it queues no
 * record and puts the pair to a scene's shader at once.
 */
#include "Platform/PhysicsKit/PxKitScript.h"

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    void PxKitScript::QueueContact(PxShape& shape0, PxShape& shape1, PxPairFlags events,
        const std::vector<PxContactPairPoint>& points, PxU16 pairFlags, PxU16 headerFlags)
    {
        Contact contact;
        contact.header.actors[0] = shape0.getActor();
        contact.header.actors[1] = shape1.getActor();
        contact.header.flags = headerFlags;
        // A first actor outside a scene leaves this null; the second actor is asked when the first
        // shape has no actor.
        contact.scene = contact.header.actors[0]
            ? contact.header.actors[0]->getScene()
            : (contact.header.actors[1] ? contact.header.actors[1]->getScene() : nullptr);
        contact.pair.shapes[0] = &shape0;
        contact.pair.shapes[1] = &shape1;
        contact.pair.events = events;
        contact.pair.flags = pairFlags;
        contact.points = points;
        contacts.push_back(contact);
    }

    void PxKitScript::QueueTrigger(PxShape& triggerShape, PxShape& otherShape, PxPairFlag::Enum status, PxU8 flags)
    {
        Trigger trigger;
        trigger.pair.triggerShape = &triggerShape;
        trigger.pair.otherShape = &otherShape;
        trigger.pair.triggerActor = triggerShape.getActor();
        trigger.pair.otherActor = otherShape.getActor();
        trigger.pair.status = status;
        trigger.pair.flags = flags;
        trigger.scene = trigger.pair.triggerActor ? trigger.pair.triggerActor->getScene() : nullptr;
        triggers.push_back(trigger);
    }

    void PxKitScript::QueuePose(PxRigidActor& actor, const PxTransform& pose, const PxVec3& linearVelocity,
        bool sleeping)
    {
        poses.push_back(Pose{&actor, pose, linearVelocity, sleeping});
    }

    void PxKitScript::QueueBrokenConstraint(PxScene& scene, void* externalReference)
    {
        broken.push_back(Broken{&scene, externalReference});
    }

    PxFilterFlags PxKitScript::RunFilterShader(PxScene& scene, const PxShape& shape0, const PxShape& shape1,
        PxPairFlags& pairFlags)
    {
        (void)scene;
        // Cleared up front, so a pair suppressed below leaves no stale flags with the caller.
        pairFlags = 0;
        const BtShape& a = static_cast<const BtShape&>(shape0);
        const BtShape& b = static_cast<const BtShape&>(shape1);
        // Without both actors, or with the first one outside a scene, there is no shader to ask,
        // and the pair is suppressed.
        if (!a.actor || !b.actor || !a.actor->scene)
            return PxFilterFlag::eSUPPRESS;
        return a.actor->scene->RunShader(a, b, pairFlags);
    }
}

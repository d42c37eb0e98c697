// The scripted physics kit of the contract tests, a stand-in installed into the kit's Bullet backend.
// While a script is installed, the kit's start-up calls can be made to fail, and scenes created from
// then on are scripted scenes: their steps still run as kit tasks on the host's dispatcher, but nothing
// is simulated; a step applies the poses and sleep states the test queued for it, and its fetchResults
// reports the contacts, triggers and broken constraints queued.
#pragma once

#include <vector>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    class PxKitScript : public BtKitStandIn
    {
    public:
        struct Contact
        {
            PxScene* scene = nullptr;
            PxContactPairHeader header;
            PxContactPair pair;
            std::vector<PxContactPairPoint> points;
        };
        struct Trigger
        {
            PxScene* scene = nullptr;
            PxTriggerPair pair;
        };
        struct Pose
        {
            PxRigidActor* actor = nullptr;
            PxTransform pose;
            PxVec3 linearVelocity;
            bool sleeping = false;
        };
        struct Broken
        {
            PxScene* scene = nullptr;
            void* externalReference = nullptr;
        };

        bool failFoundation = false;
        bool failPhysics = false;
        bool failExtensions = false;

        // Steps and fetches of scripted scenes so far.
        int simulateCount = 0;
        int fetchCount = 0;
        PxReal lastStep = 0;

        std::vector<Contact> contacts;
        std::vector<Trigger> triggers;
        std::vector<Pose> poses;
        std::vector<Broken> broken;

        // A contact report of two shapes for the next step of their scene (the actors are the shapes').
        void QueueContact(PxShape& shape0, PxShape& shape1, PxPairFlags events,
            const std::vector<PxContactPairPoint>& points = std::vector<PxContactPairPoint>(), PxU16 pairFlags = 0,
            PxU16 headerFlags = 0);
        void QueueTrigger(PxShape& triggerShape, PxShape& otherShape, PxPairFlag::Enum status, PxU8 flags = 0);
        // The pose (and linear velocity, sleep state) an actor has after the next step.
        void QueuePose(PxRigidActor& actor, const PxTransform& pose, const PxVec3& linearVelocity = PxVec3(),
            bool sleeping = false);
        void QueueBrokenConstraint(PxScene& scene, void* externalReference);

        // The pair flags and filter flags the scene's shader gives a pair of shapes, as for a new pair.
        static PxFilterFlags RunFilterShader(PxScene& scene, const PxShape& shape0, const PxShape& shape1,
            PxPairFlags& pairFlags);

        bool Refuses(Call call) const override;
        BtScene* CreateScene(BtPhysics& physics, const PxSceneDesc& desc) override;
    };

    // Installs a script (null: none); scenes keep the kind they were created as.
    void PxSetKitScript(PxKitScript* script);
}

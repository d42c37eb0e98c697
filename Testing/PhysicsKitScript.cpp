#include "Testing/PhysicsKitScript.h"

#include <algorithm>

namespace physx
{
    namespace
    {
        // A scene that simulates nothing: its step applies what the script queued for it.
        // The script installed now: a scripted scene reads the one installed when it steps.
        PxKitScript* s_Script = nullptr;

        class ScriptedScene : public BtScene
        {
        public:
            using BtScene::BtScene;
            bool fetchResults(bool block) override
            {
                if (!BtScene::fetchResults(block))
                    return false;
                if (s_Script)
                    ++s_Script->fetchCount;
                return true;
            }

        protected:
            void BeginStep() override;
            void StepWorld() override {}

        private:
            void ApplyPoses(PxKitScript& script);
        };

        // Takes the entries of one scene out of a queue, in order.
        template<class Entry, class Apply>
        void TakeEntriesOf(std::vector<Entry>& queue, const PxScene* scene, Apply apply)
        {
            std::vector<Entry> others;
            for (Entry& entry : queue)
                if (entry.scene == scene)
                    apply(entry);
                else
                    others.push_back(entry);
            queue.swap(others);
        }

        void ScriptedScene::ApplyPoses(PxKitScript& script)
        {
            std::vector<PxKitScript::Pose> others;
            for (const PxKitScript::Pose& pose : script.poses)
            {
                BtActorCore* actor = CoreOf(pose.actor);
                if (actor->scene != this)
                {
                    others.push_back(pose);
                    continue;
                }
                actor->SetPose(pose.pose, false);
                if (actor->dynamic && !actor->kinematic)
                {
                    actor->body->setLinearVelocity(ToBt(pose.linearVelocity));
                    actor->body->forceActivationState(pose.sleeping ? ISLAND_SLEEPING : ACTIVE_TAG);
                }
            }
            script.poses.swap(others);
        }

        void ScriptedScene::BeginStep()
        {
            PxKitScript* script = s_Script;
            if (!script)
                return;
            ++script->simulateCount;
            script->lastStep = GetStepLength();
            ApplyPoses(*script);
            TakeEntriesOf(script->contacts, this, [this](const PxKitScript::Contact& contact) {
                QueueContactReport(contact.header, contact.pair, contact.points);
            });
            TakeEntriesOf(script->triggers, this, [this](const PxKitScript::Trigger& trigger) {
                QueueTriggerReport(trigger.pair);
            });
            TakeEntriesOf(script->broken, this, [this](const PxKitScript::Broken& entry) {
                QueueBrokenConstraint(entry.externalReference);
            });
        }
    }

    void PxKitScript::QueueContact(PxShape& shape0, PxShape& shape1, PxPairFlags events,
        const std::vector<PxContactPairPoint>& points, PxU16 pairFlags, PxU16 headerFlags)
    {
        Contact contact;
        contact.header.actors[0] = shape0.getActor();
        contact.header.actors[1] = shape1.getActor();
        contact.header.flags = headerFlags;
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
        pairFlags = 0;
        const BtShape& a = static_cast<const BtShape&>(shape0);
        const BtShape& b = static_cast<const BtShape&>(shape1);
        if (!a.actor || !b.actor || !a.actor->scene)
            return PxFilterFlag::eSUPPRESS;
        return a.actor->scene->RunShader(a, b, pairFlags);
    }

    bool PxKitScript::Refuses(Call call) const
    {
        switch (call)
        {
            case kCreateFoundation: return failFoundation;
            case kCreatePhysics: return failPhysics;
            case kInitExtensions: return failExtensions;
        }
        return false;
    }

    BtScene* PxKitScript::CreateScene(BtPhysics& physics, const PxSceneDesc& desc)
    {
        return KitNew<ScriptedScene>(physics, desc);
    }

    void PxSetKitScript(PxKitScript* script)
    {
        s_Script = script;
        SetKitStandIn(script);
    }
}

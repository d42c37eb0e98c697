// The fixed step of a physics scene: transforms into the kit, the kit's step on the job system,
// poses back into transforms, then the step's messages; and the interpolation between steps.
#include <algorithm>
#include <cmath>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
    // A negative handle, a system that is not registered, gives an empty mask, so it drops out of
    // the combined masks below without a test at each use. Handle 3 gives 8. A handle has to stay
    // below 64, the width of the mask.
    uint64_t SimulationSystemBit(int32_t handle)
    {
        return handle >= 0 ? uint64_t(1) << handle : 0;
    }

    // Goes from a changed slot of a transform hierarchy back to its game object. Null when the
    // access has no hierarchy or the slot has no owner, so callers test the result before they
    // look for components.
    GameObject* SimulationGameObjectOfAccess(const TransformAccess& access)
    {
        Transform* transform = access.hierarchy ? access.hierarchy->owners[access.index] : nullptr;
        return transform ? transform->GetGameObjectPtr() : nullptr;
    }

    Vector3f ToVector(const physx::PxVec3& v)
    {
        return Vector3f(v.x, v.y, v.z);
    }

    Quaternionf ToQuaternion(const physx::PxQuat& q)
    {
        return Quaternionf(q.x, q.y, q.z, q.w);
    }

    // Clears the change bits the step's own transform writes caused.
    void ConsumeWrittenChanges()
    {
        // The call is made for its clearing effect and its result is dropped. Without it the next
        // SyncTransforms would take the poses just written for moves made by scripts and push them
        // back into the actors, as teleports for bodies that are not animated kinematics.
        const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
        const uint64_t mask = SimulationSystemBit(systems.colliderScale) | SimulationSystemBit(systems.colliderPose) |
            SimulationSystemBit(systems.bodyPosition) | SimulationSystemBit(systems.bodyRotation);
        if (mask != 0)
            GetTransformChangeDispatch().HasChangedTransforms(mask);
    }

    // Starts loading what the write-back reads first of a body: its actor and its game object's components.
    void PrefetchBody(const Rigidbody& body)
    {
        __builtin_prefetch(body.GetActor());
        if (const GameObject* go = body.GetGameObjectPtr())
            go->PrefetchComponentList();
    }

    // A missing body or one without an actor counts as asleep. The write-back can therefore pass
    // the parent body straight in: for a body with no parent its own sleep state alone decides.
    bool IsBodyAsleep(const Rigidbody* body)
    {
        return !body || !body->GetActor() || body->GetActor()->isSleeping();
    }

    // The entry's message and the description of its object: "Scene hierarchy path" and the path in
    // double quotation marks, then for a mesh collider with a mesh ", Mesh asset path" with the asset
    // path (none in a player) and " Mesh name" with the name; a separator only between non-empty texts.
    core::string DeferredMessageText(const PhysicsManager::DeferredMeshMessage& entry)
    {
        const auto join = [](core::string& text, const char* separator, const core::string& piece) {
            if (!text.empty() && !piece.empty())
                text += separator;
            text += piece;
        };
        core::string text(entry.message.c_str(), kMemTempAlloc);
        // The entry holds an ID and not a pointer, because the object may be gone by the time the
        // message is reported. The lookup then gives null, the tests below leave both descriptions
        // empty and the bare message is returned.
        Object* object = Object::IDToPointerThreadSafe(entry.instanceID, false);
        const Component* component = dynamic_ludex_cast<Component>(object);
        core::string path(kMemTempAlloc);
        if (component && component->GetGameObjectPtr())
        {
            const core::string hierarchy = GetHierarchyPath(component->GetGameObjectPtr());
            if (!hierarchy.empty())
            {
                path = "Scene hierarchy path \"";
                path += hierarchy;
                path += "\"";
            }
        }
        core::string assetPath(kMemTempAlloc), meshName(kMemTempAlloc);
        const MeshCollider* collider = dynamic_ludex_cast<MeshCollider>(object);
        if (const Mesh* mesh = collider ? collider->GetSharedMesh() : nullptr)
        {
            assetPath = "Mesh asset path \"\"";
            meshName = "Mesh name \"";
            meshName += mesh->GetName();
            meshName += "\"";
        }
        // With the message "Bad mesh", the path "A/B" and a mesh named "Rock" the three joins
        // give: Bad mesh Scene hierarchy path "A/B", Mesh asset path "" Mesh name "Rock". Without
        // a mesh the first two joins add nothing, and the text ends after the hierarchy path.
        join(path, ", ", assetPath);
        join(path, " ", meshName);
        join(text, " ", path);
        return text;
    }
}

void PhysicsManager::FixedUpdate()
{
    // With automatic simulation off the scene advances when Simulate is called directly.
    if (!m_AutoSimulation)
        return;
    Simulate(GetPhysicsSceneRegistry().defaultSceneHandle, GetTimeSource().GetFixedDeltaTime());
}

// Runs one step from start to end: refuse bad calls, report deferred mesh messages, push transform
// changes into the kit, save the previous poses, step, write poses back with parents first, then
// deliver messages. The order matters, since each stage reads what the one before it left behind.
void PhysicsManager::Simulate(int32_t handle, float step)
{
    PhysicsScene* scene = GetPhysicsScene(handle);
    if (!scene)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kPhysicsManagerSource, __LINE__, 0,
            "Physics.Simulate(...) was called with an invalid scene handle therefore the simulation was not run.");
        return;
    }
    // An infinite step is refused too: the kit would turn every body's pose into NaN.
    if (!(step > 0.0f) || !std::isfinite(step))
    {
        // The negated comparison lets NaN in here along with zero and negative steps; a plain
        // "step <= 0" would let NaN through to the kit.
        LogFormattedWithMode(kLogModeScriptingWarning, kPhysicsManagerSource, __LINE__, 0,
            "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    // The flag stays set through the write-back and ProcessEvents, so a message handler that calls
    // Simulate ends here. A nested step would change the body lists and event records while the
    // outer one is still walking them.
    if (scene->IsInStep())
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kPhysicsManagerSource, __LINE__, 0,
            "Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run.");
        return;
    }
    // The queue is swapped into a local array before anything is logged, so an entry added during
    // logging lands in the emptied member and waits for the next call. This comes before the kit
    // and actor tests, so messages are reported even when there is nothing to step.
    dynamic_array<DeferredMeshMessage> messages(kMemTempAlloc);
    messages.swap(m_DeferredMeshMessages);
    for (const DeferredMeshMessage& entry : messages)
        LogMessageOnce(DeferredMessageText(entry).c_str(), entry.warning ? kLogModeScriptingWarning : kLogModeError,
            entry.instanceID);
    physx::PxScene* kit = scene->GetKitScene();
    if (!GetPhysicsKit() || !kit)
        return;
    // Moves made since the last sync have to reach the actors before the kit steps, or the
    // write-back would overwrite them with poses computed from the old places.
    SyncTransforms();
    WaitForPhysicsJobs();
    // Leaves before SetLastStep, so a scene without actors keeps its earlier step time and length.
    if (kit->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC | physx::PxActorTypeFlag::eRIGID_DYNAMIC) == 0)
        return;
    JobFence poseFence;
    scene->StorePreviousPoses(poseFence);
    scene->SetInStep(true);
    scene->SetLastStep(GetTimeSource().GetFixedTime(), step);
    // The copy of the poses must be finished before the kit starts to move the actors; otherwise a
    // record could hold a pose from after the step and interpolation would have nothing to blend
    // from.
    SyncFence(poseFence);

    CompletionTask& completion = GetPhysicsSceneRegistry().completionTask;
    completion.Prepare(*kit);
    if (kit->simulate(step, &completion, nullptr, 0, true))
    {
        // The kit runs the completion task when its reference count reaches zero. The step holds
        // references of its own while it works, so this thread gives up its reference first and
        // then waits; waiting with it still held would never end.
        completion.removeReference();
        completion.WaitForCompletion();
        // Makes the new poses readable and calls the scene's event callbacks. The receiver records
        // at this point, and ProcessEvents sends the messages once the transforms are up to date.
        kit->fetchResults(true);
    }

    // Shallow depths go first because writing a parent's transform also moves its children. A
    // child at depth 5 is written after its parent at depth 2, so its world pose from the kit is
    // the one that stays.
    for (int depth = 0; depth < PhysicsScene::kDepthBuckets; ++depth)
    {
        PhysicsList<Rigidbody>& list = scene->GetActiveBodies(depth);
        const PhysicsListNode<Rigidbody>* const end = &list.head;
        // The loop asks for bodies two places ahead, so during the first body it requests the
        // third. The second would be missed, and is requested here.
        if (list.head.prev != end && list.head.prev->prev != end)
            PrefetchBody(*list.head.prev->prev->owner);
        for (PhysicsListNode<Rigidbody>* node = list.head.prev; node != end; node = node->prev)
        {
            // Each body, its actor, its game object and its transform lie apart: while this body is
            // written the walk asks for the next one's transform, the actor and game object of the one
            // after, and the body after that.
            if (const PhysicsListNode<Rigidbody>* next = node->prev; next != end)
            {
                const GameObject* go = next->owner->GetGameObjectPtr();
                if (Transform* transform = go ? go->QueryTransform() : nullptr)
                    transform->PrefetchStorageAccess();
                if (const PhysicsListNode<Rigidbody>* after = next->prev; after != end)
                {
                    PrefetchBody(*after->owner);
                    if (after->prev != end)
                        __builtin_prefetch(after->prev);
                }
            }
            Rigidbody& body = *node->owner;
            physx::PxRigidDynamic* actor = body.GetActor();
            if (!actor)
                continue;
            // A sleeping body can be skipped while its parent body sleeps too. If the parent is
            // awake, writing the parent's transform has dragged this one along, and its own pose
            // must be written again to keep it where the actor is.
            if (actor->isSleeping() && IsBodyAsleep(body.GetParentBody()))
                continue;
            // Here the direction is reversed: the transform leads and the actor is set to it, as a
            // teleport, so no pose is written back.
            if (body.FollowsTransform())
            {
                body.SyncPoseFromTransform(true);
                continue;
            }
            // Comes before the pose is read, so that what the constraints change on the actor is
            // part of the pose written to the transform.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            const physx::PxTransform pose = actor->getGlobalPose();
            Transform* transform = body.GetGameObject().QueryTransform();
            transform->SetPositionAndRotation(ToVector(pose.p), ToQuaternion(pose.q));
            GameObject& go = body.GetGameObject();
            // A cheap filter ahead of the velocity read and the send. The mask has 32 bits, so IDs
            // that lie 32 apart share one: ID 35 tests bit 3, as ID 3 does. A set bit means the
            // object may handle the message, a clear bit that it does not.
            if (kOnDidVelocityChange.HasOption(MessageIdentifier::kMessageInComponentMask) &&
                (go.GetSupportedMessages() & (1u << (uint32_t(kOnDidVelocityChange.messageID) % 32u))) != 0)
            {
                const Vector3f velocity = ToVector(actor->getLinearVelocity());
                // The argument points at the local velocity, so it is valid just for the duration
                // of this send.
                MessageArgument argument(&velocity, kOnDidVelocityChange.parameterType);
                go.SendMessageAny(kOnDidVelocityChange, argument);
            }
        }
    }
    // Has to come before ProcessEvents: transforms that message handlers move keep their change
    // bits and reach the kit at the next sync.
    ConsumeWrittenChanges();
    scene->ProcessEvents();
    scene->SetInStep(false);
}

// Carries transform changes into the kit in two passes, bodies first and then colliders. It relies
// on the interest set by SetBodyTransformInterest and SetColliderTransformInterest; a transform
// without it is not reported here.
void PhysicsManager::SyncTransforms()
{
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    const uint64_t bitT = SimulationSystemBit(systems.bodyPosition);
    const uint64_t bitR = SimulationSystemBit(systems.bodyRotation);
    const uint64_t bitAnim = SimulationSystemBit(systems.bodyAnimation);
    const uint64_t bitS = SimulationSystemBit(systems.colliderScale);
    const uint64_t bitTR = SimulationSystemBit(systems.colliderPose);
    if ((changes.GetSystemsWithChanges() & (bitT | bitR | bitAnim | bitS | bitTR)) == 0)
        return;
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    const uint32_t bodyCount = changes.GetChangedTransformsAndMasks(bitT | bitR | bitAnim, accesses, masks);
    for (uint32_t i = 0; i < bodyCount; ++i)
    {
        GameObject* go = SimulationGameObjectOfAccess(accesses[i]);
        Rigidbody* body = go ? go->QueryComponent<Rigidbody>() : nullptr;
        if (!body || !body->GetActor())
            continue;
        const uint64_t mask = masks[i];
        // False just for a kinematic body whose change came with the animation bit, which is then
        // moved to the new pose instead of placed there. An animated body that is not kinematic
        // still teleports.
        const bool teleport = !((mask & bitAnim) != 0 && body->GetIsKinematic());
        const bool position = (mask & bitT) != 0;
        const bool rotation = (mask & bitR) != 0;
        Transform* transform = go->QueryTransform();
        // A change of both goes over as one pose. With one bit set the other half of the actor's
        // pose is left alone, and with the animation bit alone nothing is sent.
        if (position && rotation)
            body->SyncPoseFromTransform(teleport);
        else if (position)
            body->SetPositionInternal(transform->GetPosition(), teleport, true);
        else if (rotation)
            body->SetRotationInternal(transform->GetRotation(), teleport, true);
    }
    accesses.clear();
    masks.clear();
    const uint32_t colliderCount = changes.GetChangedTransformsAndMasks(bitS | bitTR, accesses, masks);
    for (uint32_t i = 0; i < colliderCount; ++i)
    {
        GameObject* go = SimulationGameObjectOfAccess(accesses[i]);
        if (!go)
            continue;
        const bool poseChanged = (masks[i] & bitTR) != 0;
        const bool scaleChanged = (masks[i] & bitS) != 0;
        // The change is reported once per transform, however many colliders the game object has,
        // so the whole component list is searched and each collider is told.
        for (int c = 0; c < go->GetComponentCount(); ++c)
            if (Collider* collider = dynamic_ludex_cast<Collider>(go->GetComponentAtIndex(c)))
                collider->TransformChanged(poseChanged, scaleChanged, 0);
    }
}

void PhysicsManager::AutoSyncTransforms()
{
    // With the setting off, changes stay pending until a direct sync, such as the one at the start
    // of Simulate.
    if (m_AutoSyncTransforms)
        SyncTransforms();
}

void PhysicsManager::WaitForPhysicsJobs()
{
    // Jobs still held in the global batch go to the workers first instead of running here.
    KickBatchedJobs();
    for (JobFence& fence : m_JobFences)
        SyncFence(fence);
    m_JobFences.clear();
}

// Between steps the transforms of interpolating bodies hold a blended pose for display. This puts
// the actor's real pose back into them.
void PhysicsManager::ResetInterpolatedTransformPosition()
{
    PhysicsScene* scene = GetDefaultPhysicsScene();
    if (!scene || scene->GetInterpolationList().empty())
        return;
    // Moves by scripts go into the actors first; the loop below would otherwise overwrite them
    // with the old actor pose.
    SyncTransforms();
    PhysicsList<PhysicsInterpolationRecord>& list = scene->GetInterpolationList();
    for (PhysicsListNode<PhysicsInterpolationRecord>* n = list.head.next; n != &list.head; n = n->next)
    {
        Rigidbody* body = n->owner->body;
        physx::PxRigidDynamic* actor = body ? body->GetActor() : nullptr;
        if (!actor || actor->isSleeping())
            continue;
        const physx::PxTransform pose = actor->getGlobalPose();
        body->GetGameObject().QueryTransform()->SetPositionAndRotation(ToVector(pose.p), ToQuaternion(pose.q));
    }
    ConsumeWrittenChanges();
}

// Writes a display pose for each interpolating body of the default scene; the actors themselves
// are not moved by it.
void PhysicsManager::UpdateInterpolation()
{
    if (!m_InterpolationAvailable)
        return;
    PhysicsScene* scene = GetDefaultPhysicsScene();
    if (!scene || scene->GetInterpolationList().empty())
        return;
    SyncTransforms();
    const double elapsed = GetTimeSource().GetCurTime() - scene->GetLastStepTime();
    // The fraction of a step that has passed since the last one. With a step of 0.02 s at time
    // 1.00 and the current time 1.005, t is 0.25. A length of zero gives 0 instead of a division
    // by zero.
    float t = scene->GetLastStepLength() > 0.0f ? float(elapsed / double(scene->GetLastStepLength())) : 0.0f;
    // The clamp keeps a late frame from running past the current pose. The unclamped elapsed time
    // is passed on separately, for extrapolation.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    struct Entry
    {
        PhysicsInterpolationRecord* record;
        int depth;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    PhysicsList<PhysicsInterpolationRecord>& list = scene->GetInterpolationList();
    for (PhysicsListNode<PhysicsInterpolationRecord>* n = list.head.next; n != &list.head; n = n->next)
    {
        Rigidbody* body = n->owner->body;
        Transform* transform = body && body->GetGameObjectPtr() ? body->GetGameObject().QueryTransform() : nullptr;
        entries.push_back(Entry{n->owner, transform ? transform->GetDepth() : 0});
    }
    // Parents must be written before their children, as in the write-back, because a parent's
    // write moves the child. The stable sort keeps list order among bodies of equal depth.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (const Entry& entry : entries)
        InterpolateBody(*entry.record, t, elapsed);
    ConsumeWrittenChanges();
}

// Mode 1 blends from the saved pose to the actor's current one, so what is shown lags by up to a
// step. Mode 2 starts at the current pose and runs ahead along the velocities. Other modes leave
// the transform alone.
void PhysicsManager::InterpolateBody(PhysicsInterpolationRecord& record, float t, double elapsed)
{
    Rigidbody* body = record.body;
    physx::PxRigidDynamic* actor = body ? body->GetActor() : nullptr;
    // A record marked reset has no valid previous pose; blending from it after a teleport would
    // sweep the body across the gap.
    if (record.reset || !actor || actor->isSleeping())
        return;
    const physx::PxTransform pose = actor->getGlobalPose();
    const Vector3f p = ToVector(pose.p);
    const Quaternionf q = ToQuaternion(pose.q);
    Vector3f position;
    Quaternionf rotation;
    if (body->GetInterpolate() == 1)
    {
        // With t at 0.25, a previous x of 1 and a current x of 2 the result is 1.25.
        position = p * t + record.previousPosition * (1.0f - t);
        rotation = Slerp(record.previousRotation, q, t);
    }
    else if (body->GetInterpolate() == 2)
    {
        const float seconds = float(elapsed);
        position = p + ToVector(actor->getLinearVelocity()) * seconds;
        const Vector3f w = ToVector(actor->getAngularVelocity());
        const float speed = Magnitude(w);
        Quaternionf delta(0, 0, 0, 1);
        // Below this speed the axis cannot be found by division without blowing up, so delta stays
        // the identity and the rotation is the actor's own.
        if (speed > 1e-5f)
        {
            const Vector3f axis = w / speed;
            // A quaternion holds the sine and cosine of half the turn. At 3.14 rad/s for 0.5 s the
            // turn is 1.57, half is 0.785, and both s and w come to about 0.707: a quarter turn.
            const float half = speed * seconds * 0.5f;
            const float s = std::sin(half);
            delta = Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
            const float length = std::sqrt(
                delta.x * delta.x + delta.y * delta.y + delta.z * delta.z + delta.w * delta.w);
            // Brings delta back to unit length after rounding; a length near zero falls back to
            // the identity instead of being divided by.
            delta = length < 1e-5f
                ? Quaternionf(0, 0, 0, 1)
                : Quaternionf(delta.x / length, delta.y / length, delta.z / length, delta.w / length);
        }
        // The kit gives angular velocity in world axes, so delta is applied on the left, after the
        // body's own rotation.
        rotation = delta * q;
    }
    else
        return;
    body->GetGameObject().QueryTransform()->SetPositionAndRotation(position, rotation);
}

// Switches change tracking for the body's transform on or off. No count is kept, so the latest
// call decides. Systems with a negative handle are skipped.
void PhysicsManager::SetBodyTransformInterest(Rigidbody& body, bool on)
{
    Transform* transform = body.GetGameObjectPtr() ? body.GetGameObject().QueryTransform() : nullptr;
    if (!transform || !transform->HasHierarchy())
        return;
    const TransformAccess access = transform->GetTransformAccess();
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    for (int32_t system : {systems.bodyPosition, systems.bodyRotation, systems.bodyAnimation})
        if (system >= 0)
            changes.SetSystemInterested(*access.hierarchy, access.index, system, on);
    if (systems.rigidbodyHierarchy >= 0)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index,
            systems.rigidbodyHierarchy, on);
}

// Colliders on one game object share its transform, so interest is counted per game object and the
// dispatchers are touched at the first "on" and the last "off". With two colliders the count goes
// 1, 2, then 1 on the first removal, where tracking continues, and the second removal erases the
// entry and ends it.
void PhysicsManager::SetColliderTransformInterest(Collider& collider, bool on)
{
    GameObject* go = collider.GetGameObjectPtr();
    Transform* transform = go ? go->QueryTransform() : nullptr;
    // Returns before the count is touched, so a call made without a hierarchy is not counted.
    if (!transform || !transform->HasHierarchy())
        return;
    core::hash_map<int32_t, int32_t>& counts = GetPhysicsSceneRegistry().colliderInterestCounts;
    const int32_t key = go->GetInstanceID();
    auto it = counts.find(key);
    if (on)
    {
        if (it != counts.end())
        {
            ++it->second;
            return;
        }
        counts[key] = 1;
    }
    else
    {
        // An "off" with no matching "on" is ignored, which keeps the count from going below zero.
        if (it == counts.end())
            return;
        if (--it->second > 0)
            return;
        counts.erase(it);
    }
    const TransformAccess access = transform->GetTransformAccess();
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    for (int32_t system : {systems.colliderScale, systems.colliderPose})
        if (system >= 0)
            changes.SetSystemInterested(*access.hierarchy, access.index, system, on);
    if (systems.colliderHierarchy >= 0)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index,
            systems.colliderHierarchy, on);
}

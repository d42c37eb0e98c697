/*
 * Sets up and tears down one kit scene and turns its simulation reports into component messages in
 * two stages. During a step the filter shader decides which pairs interact, and the callback
 * receiver only copies contacts, trigger changes and broken joints into the scene's record arrays.
 * ProcessEvents later drains those arrays and sends the enter, exit, stay, collision and
 * joint-break messages. Live trigger pairs sit in two tables, one that gets stay messages and one
 * that does not, each with an index from collider to pair keys. Removal from a table only marks an
 * entry and queues its key, and ProcessEvents erases the queued entries after the last message.
 * The same class counts static colliders per object, sorts bodies by transform depth and captures
 * poses for interpolation.
 */
#include "Modules/Physics/PhysicsScene.h"

#include <algorithm>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Transform.h"

const char* const kPhysicsSceneSource = "Modules/Physics/Public/PhysicsScene";

namespace
{
    // Rebuilds the collider pointer from two filter words: word1 holds the low 32 bits and word3
    // the high 32. If both are zero the result is null, which the filter shader checks before it
    // uses the pointer.
    Collider* ColliderOfFilterData(const physx::PxFilterData& data)
    {
        const uint64_t address = uint64_t(data.word1) | (uint64_t(data.word3) << 32);
        return reinterpret_cast<Collider*>(uintptr_t(address));
    }

    // The pose capture of the interpolating bodies, split into job ranges.
    struct PoseCaptureJob
    {
        // Borrowed pointers to the owners of the scene's list nodes, refilled for each capture.
        dynamic_array<PhysicsInterpolationRecord*> records;
        JobRange ranges[kMaxJobRanges];
        PoseCaptureJob() : records(kMemPhysics) {}
    };

    // Job body for one range. Ranges cover separate slices of the record array, so workers never
    // write the same record as long as the array holds no duplicates.
    void CapturePosesInRange(void* data, unsigned rangeIndex)
    {
        PoseCaptureJob& job = *static_cast<PoseCaptureJob*>(data);
        const JobRange& range = job.ranges[rangeIndex];
        for (int64_t i = range.start; i < range.start + range.count; ++i)
        {
            PhysicsInterpolationRecord& record = *job.records[size_t(i)];
            physx::PxRigidDynamic* actor = record.body ? record.body->GetActor() : nullptr;
            // Only interpolation mode 1 needs the pose from before the step. Records in other
            // modes, or without an actor, keep their old pose but still have reset cleared below.
            if (actor && record.body->GetInterpolate() == 1)
            {
                const physx::PxTransform pose = actor->getGlobalPose();
                record.previousPosition = Vector3f(pose.p.x, pose.p.y, pose.p.z);
                record.previousRotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
            }
            record.reset = false;
        }
    }

    // One job object serves all scenes and is never freed, so a scheduled capture can keep
    // pointing at it. A capture still running must finish before the next one clears the record
    // list.
    PoseCaptureJob& GetPoseCaptureJob()
    {
        static PoseCaptureJob* s_Job = new PoseCaptureJob();
        return *s_Job;
    }

    void SendPhysicsMessage(Component* receiver, const MessageIdentifier& message, MessageArgument argument)
    {
        if (receiver && receiver->GetGameObjectPtr())
            receiver->SendMessageAny(message, argument);
    }

    // Tests one bit of the object's 32-bit message mask, picked by message ID modulo 32: ID 35
    // tests bit 3. A null component, or one without a GameObject, counts as not handling the
    // message.
    bool HandlesInMask(const Component* component, const MessageIdentifier& message)
    {
        const GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
        return go && (go->GetSupportedMessages() & (1u << (uint32_t(message.messageID) % 32u))) != 0;
    }

    // The component that stands for a collider in messages: its attached body, or the collider
    // itself when it has none. The result is never null.
    Component* BodyOrCollider(Collider& collider)
    {
        Rigidbody* body = collider.GetAttachedRigidbody();
        return body ? static_cast<Component*>(body) : static_cast<Component*>(&collider);
    }
}

// Decides for each pair of shapes whether it interacts and which events it reports. The decision
// rests on the filter words plus the manager's layer matrix and the colliders' ignore lists, so
// those must not change while the kit is filtering.
physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData filterData0,
    physx::PxFilterObjectAttributes attributes1, physx::PxFilterData filterData1, physx::PxPairFlags& pairFlags,
    const void*, physx::PxU32)
{
    const PhysicsManager* manager = GetPhysicsManager();
    // The low byte of word0 is the layer. Without a manager no layer pair is ignored.
    const bool ignoredByLayer = manager &&
        manager->GetIgnoreLayerCollision(int(filterData0.word0 & 0xFF), int(filterData1.word0 & 0xFF));
    const Collider* collider0 = ColliderOfFilterData(filterData0);
    const Collider* collider1 = ColliderOfFilterData(filterData1);
    const bool ignoredPair = collider0 && collider1 && collider0->IgnoresCollider(collider1);
    // Bit 0x10 on either shape suppresses the pair, while bit 0x20 does so only when both shapes
    // carry it.
    if ((filterData0.word2 & 0x10) || (filterData1.word2 & 0x10) ||
        ((filterData0.word2 & 0x20) && (filterData1.word2 & 0x20)) || ignoredByLayer || ignoredPair)
        return physx::PxFilterFlag::eSUPPRESS;
    const bool trigger = ((attributes0 | attributes1) & physx::PxFilterObjectFlag::eTRIGGER) != 0;
    // The upper 24 bits of word0 are pair flags requested by each shape, and the pair gets the
    // union of both. A word0 of 0xC05 means layer 5 and requested flags 0xC.
    pairFlags = ((filterData0.word0 | filterData1.word0) >> 8) | (trigger ? 0x414u : 0x401u);
    // Contact reports carry the velocities of the impact.
    if (!trigger)
        pairFlags |= physx::PxPairFlag::ePRE_SOLVER_VELOCITY;
    // Bit n+2 of one shape's word2 is matched against bit n of the other's, in both directions.
    // With 0x4 on one side and 0x1 on the other, 0x4 >> 2 gives 0x1, the AND is nonzero and the
    // extra flags are added. The mask leaves out result bits 2 and 3, where the suppress bits 0x10
    // and 0x20 would land after the shift.
    if ((((filterData0.word2 >> 2) & filterData1.word2) | ((filterData1.word2 >> 2) & filterData0.word2)) & 0x3FF3)
        pairFlags |= 0x801u;
    return physx::PxFilterFlag::eDEFAULT;
}

void SimulationCallbackReceiver::onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count)
{
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        Object* joint = static_cast<Object*>(constraints[i].externalReference);
        // Records the joint only if its instance ID still resolves to this same object. The ID is
        // stored instead of the pointer because the joint may be destroyed before
        // ProcessJointBreaks runs.
        if (joint && static_cast<Object*>(PPtr<Object>::FromInstanceID(joint->GetInstanceID())) == joint)
            m_Scene.RecordBrokenJoint(joint->GetInstanceID());
    }
}

// Copies each reported pair into a heap record, since the kit's contact stream is only valid
// during the callback. No message is sent from here, because handlers could change the scene in
// the middle of the step.
void SimulationCallbackReceiver::onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
    physx::PxU32 count)
{
    if ((header.flags & 3) != 0 || count == 0)
        return;
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxContactPair& pair = pairs[i];
        if ((pair.flags & 3) != 0)
            continue;
        ContactPairRecord& record = m_Scene.AddContactRecord();
        record.events = pair.events;
        for (int side = 0; side < 2; ++side)
        {
            physx::PxRigidActor* actor = header.actors[side];
            record.bodies[side] = actor ? static_cast<Rigidbody*>(actor->userData) : nullptr;
            record.colliders[side] = GetColliderOfShape(pair.shapes[side]);
        }
        if (pair.contactCount > 0)
        {
            // The kit's count of a pair's points is 8-bit, so this holds every point it reports.
            physx::PxContactPairPoint points[256];
            const physx::PxU32 extracted = pair.extractContacts(points, 256);
            for (physx::PxU32 p = 0; p < extracted; ++p)
            {
                ContactPointRecord point;
                point.colliders[0] = record.colliders[0];
                point.colliders[1] = record.colliders[1];
                point.point = Vector3f(points[p].position.x, points[p].position.y, points[p].position.z);
                point.normal = Vector3f(points[p].normal.x, points[p].normal.y, points[p].normal.z);
                point.separation = points[p].separation;
                record.contacts.push_back(point);
                // Impulses are summed over all points only when the pair carries them. Otherwise
                // the record's impulse is not touched.
                if (pair.flags & physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES)
                    record.impulse += Vector3f(points[p].impulse.x, points[p].impulse.y, points[p].impulse.z);
            }
        }
        // The velocities of the impact: from before the step's solve, which has already stopped the bodies
        // by the time the report comes; a report without them reads the actors' current velocities.
        physx::PxVec3 velocity[2];
        physx::PxContactPairExtraDataIterator extra(header.extraDataStream, header.extraDataStreamSize);
        if (extra.nextItemSet() && extra.preSolverVelocity)
            for (int side = 0; side < 2; ++side)
                velocity[side] = extra.preSolverVelocity->linearVelocity[side];
        else
            for (int side = 0; side < 2; ++side)
                if (header.actors[side] && header.actors[side]->getType() == physx::PxActorType::eRIGID_DYNAMIC)
                    velocity[side] = static_cast<physx::PxRigidDynamic*>(header.actors[side])->getLinearVelocity();
        // Velocity of side 0 as seen from side 1: 5 and 2 along x give 3. The sign is tied to the
        // order of the record's bodies.
        const physx::PxVec3 relative = velocity[0] - velocity[1];
        record.relativeVelocity = Vector3f(relative.x, relative.y, relative.z);
    }
}

// Queues trigger changes for ProcessTriggerEnterExit. A record that lacks either collider is
// dropped.
void SimulationCallbackReceiver::onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count)
{
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxTriggerPair& pair = pairs[i];
        TriggerPairRecord record{uint32_t(pair.status), nullptr, nullptr};
        if ((pair.flags & 3) != 0)
        {
            // For these pairs the shapes are used only as lookup keys, and the colliders come from
            // the scene's own tables. A pair that is unknown or already marked removed yields no
            // record, so no exit message follows.
            if (!m_Scene.TakeRemovedTriggerPair(TriggerPairKey{pair.triggerShape, pair.otherShape}, record.trigger,
                    record.other))
                continue;
        }
        else
        {
            record.trigger = GetColliderOfShape(pair.triggerShape);
            record.other = GetColliderOfShape(pair.otherShape);
        }
        if (record.trigger && record.other)
            m_Scene.RecordTrigger(record);
    }
}

// Makes no kit objects. They exist only after Create succeeds, and the other methods have to cope
// with a null kit scene until then.
PhysicsScene::PhysicsScene(MemLabelId label, int32_t handle)
    : m_Label(label)
    , m_Handle(handle)
    , m_KitScene(nullptr)
    , m_ControllerManager(nullptr)
    , m_SceneMaterial(nullptr)
    , m_Receiver(nullptr)
    , m_TriggerRecords(label)
    , m_ContactRecords(label)
    , m_BrokenJoints(label)
    , m_StayEraseQueue(label)
    , m_StayIndex(label)
    , m_PlainEraseQueue(label)
    , m_PlainIndex(label)
    , m_Regions(label)
    , m_StaticColliders(label)
    , m_StaticBoundReported(false)
    , m_LastStepTime(0.0)
    , m_LastStepLength(0.0f)
    , m_InStep(false)
{
}

// Release leaves the contact records alone, so those that ProcessContacts never delivered are
// freed here.
PhysicsScene::~PhysicsScene()
{
    Release();
    for (ContactPairRecord* record : m_ContactRecords)
        LUDEX_DELETE(record, kMemPhysics);
}

// Builds the kit scene from the manager's settings, with fallbacks when there is no manager. It
// does nothing if the kit is missing or the scene already exists, and if scene creation fails the
// remaining members stay null, which Release accepts.
void PhysicsScene::Create()
{
    physx::PxPhysics* physics = GetPhysicsKit();
    if (!physics || m_KitScene)
        return;
    const PhysicsManager* manager = GetPhysicsManager();
    if (!manager || manager->GetEnableUnifiedHeightmaps())
        physx::PxRegisterUnifiedHeightFields(*physics);
    else
        physx::PxRegisterHeightFields(*physics);
    physx::PxSceneDesc desc(physics->getTolerancesScale());
    const Vector3f gravity = manager ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    desc.gravity = physx::PxVec3(gravity.x, gravity.y, gravity.z);
    desc.filterShader = &PhysicsFilterShader;
    desc.cpuDispatcher = &GetPhysicsKitObjects().dispatcher;
    // True only with a manager, which is why the region setup below uses the manager without
    // checking it again.
    const bool multiBox = manager && manager->GetBroadphaseType() == 1;
    desc.broadPhaseType = multiBox ? physx::PxBroadPhaseType::eMBP : physx::PxBroadPhaseType::eSAP;
    desc.flags = 0x10200 | physx::PxSceneFlag::eENABLE_CCD;
    if (manager)
    {
        if (manager->GetEnableAdaptiveForce())
            desc.flags |= physx::PxSceneFlag::eADAPTIVE_FORCE;
        // The mode is a pair of bits: 1 enables kinematic pairs, 2 enables kinematic-static pairs
        // and 3 enables both.
        if (manager->GetContactPairsMode() & 1)
            desc.flags |= physx::PxSceneFlag::eENABLE_KINEMATIC_PAIRS;
        if (manager->GetContactPairsMode() & 2)
            desc.flags |= physx::PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS;
        if (manager->GetEnableEnhancedDeterminism())
            desc.flags |= physx::PxSceneFlag::eENABLE_ENHANCED_DETERMINISM;
        if (manager->GetContactsGeneration() == 1)
            desc.flags |= physx::PxSceneFlag::eENABLE_PCM;
        desc.bounceThresholdVelocity = manager->GetBounceThreshold();
    }
    m_KitScene = physics->createScene(desc);
    if (!m_KitScene)
        return;
    if (multiBox)
    {
        const AABB& world = manager->GetWorldBounds();
        physx::PxBounds3 bounds;
        const Vector3f lo = world.GetMin();
        const Vector3f hi = world.GetMax();
        bounds.minimum = physx::PxVec3(lo.x, lo.y, lo.z);
        bounds.maximum = physx::PxVec3(hi.x, hi.y, hi.z);
        // The kit holds at most 256 regions: more subdivisions a side would leave the rows past the 256th
        // region outside every region (their bodies out of the broad phase) and keep refused handles, so
        // the grid is capped at 16 a side and still spans the whole bounds.
        const int32_t subdivisions = manager->GetWorldSubdivisions();
        // A setting of 4 gives 4 * 4 = 16 regions. A setting of 40 is cut to 16 and gives 256,
        // exactly the size of the array below.
        const physx::PxU32 perSide = subdivisions > 0 ? physx::PxU32(std::min(subdivisions, 16)) : 0;
        physx::PxBounds3 regions[256];
        const physx::PxU32 count = physx::PxBroadPhaseExt::createRegionsFromWorldBounds(regions, bounds, perSide, 1,
            perSide * perSide);
        for (physx::PxU32 i = 0; i < count; ++i)
        {
            physx::PxBroadPhaseRegion region;
            region.bounds = regions[i];
            m_Regions.push_back(m_KitScene->addBroadPhaseRegion(region, false));
        }
    }
    // The kit knows three friction types; other stored values keep its default.
    const int32_t friction = manager ? manager->GetFrictionType() : 0;
    m_KitScene->setFrictionType(
        friction >= 0 && friction <= 2 ? physx::PxFrictionType::Enum(friction) : physx::PxFrictionType::ePATCH);
    // The receiver keeps a reference to this scene, and the kit keeps only a raw pointer to the
    // receiver, so the scene owns it until Release.
    m_Receiver = LUDEX_NEW(SimulationCallbackReceiver, kMemPhysics)(*this);
    m_KitScene->setSimulationEventCallback(m_Receiver);
    m_ControllerManager = physx::PxCreateControllerManager(*m_KitScene, false);
    m_SceneMaterial = physics->createMaterial(1.0f, 1.0f, 0.01f);
}

// Tears down in dependency order: the controller manager goes before the scene it was created
// from, and the callback is detached before its receiver is deleted. Each pointer is nulled, so a
// second call, such as the one from the destructor, does nothing harmful.
void PhysicsScene::Release()
{
    if (m_SceneMaterial)
        m_SceneMaterial->release();
    m_SceneMaterial = nullptr;
    if (m_ControllerManager)
        m_ControllerManager->release();
    m_ControllerManager = nullptr;
    if (m_KitScene)
        m_KitScene->setSimulationEventCallback(nullptr);
    if (m_Receiver)
        LUDEX_DELETE(m_Receiver, kMemPhysics);
    m_Receiver = nullptr;
    m_Regions.clear();
    if (m_KitScene)
        m_KitScene->release();
    m_KitScene = nullptr;
    // The keys hold shape pointers of the released scene, so tables, queues and indexes must be
    // emptied together.
    m_StayTable.clear();
    m_PlainTable.clear();
    m_StayEraseQueue.clear();
    m_PlainEraseQueue.clear();
    m_StayIndex.clear();
    m_PlainIndex.clear();
    m_Interpolation.UnlinkAll();
}

// Counts static and dynamic actors in the kit. A scene that was never created or was released
// reports false, so false does not prove that there are actors.
bool PhysicsScene::IsEmpty() const
{
    if (!m_KitScene)
        return false;
    return m_KitScene->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC) == 0 &&
        m_KitScene->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC) == 0;
}

// Counts one more static collider for the object, starting from 0 on first use. At the limit it
// returns false and leaves the count alone, so a refused collider must not be passed to
// RemoveStaticCollider later.
bool PhysicsScene::AddStaticCollider(int32_t gameObjectID)
{
    int32_t& count = m_StaticColliders[gameObjectID];
    if (count >= kMaxStaticCollidersPerObject)
        return false;
    ++count;
    return true;
}

void PhysicsScene::RemoveStaticCollider(int32_t gameObjectID)
{
    auto it = m_StaticColliders.find(gameObjectID);
    if (it == m_StaticColliders.end())
        return;
    // The entry goes away with its last collider, which keeps the map limited to objects that
    // still have some.
    if (--it->second <= 0)
        m_StaticColliders.erase(it);
    // Room has been freed, so reaching the limit again may be reported once more.
    m_StaticBoundReported = false;
}

// Returns true once, then false until RemoveStaticCollider takes a counted collider out. The flag
// is shared by all objects of the scene.
bool PhysicsScene::TakeStaticBoundReport()
{
    if (m_StaticBoundReported)
        return false;
    m_StaticBoundReported = true;
    return true;
}

// Files the body under its transform's depth so that bodies can be visited by hierarchy level. A
// missing transform or a negative depth goes to bucket 0, and anything too deep shares the last
// bucket.
void PhysicsScene::SetBodyDepthBucket(Rigidbody& body)
{
    Transform* transform = body.GetGameObjectPtr() ? body.GetGameObject().QueryTransform() : nullptr;
    int depth = transform ? transform->GetDepth() : 0;
    depth = depth > kDepthBuckets - 1 ? kDepthBuckets - 1 : (depth < 0 ? 0 : depth);
    body.GetDepthNode().owner = &body;
    m_ActiveBodies[depth].PushFront(body.GetDepthNode());
}

// Saves the current pose of each interpolated body before a step moves it. With a job queue the
// work may still be running on return, so the caller must wait on the fence before it moves bodies
// or unlinks records. Without one, or with an empty list, the fence is left as it was.
void PhysicsScene::StorePreviousPoses(JobFence& fence)
{
    if (m_Interpolation.empty())
        return;
    PoseCaptureJob& job = GetPoseCaptureJob();
    job.records.clear();
    // The list is a ring closed by its head node, which has no record of its own and ends the
    // loop.
    for (PhysicsListNode<PhysicsInterpolationRecord>* n = m_Interpolation.head.next; n != &m_Interpolation.head;
         n = n->next)
        job.records.push_back(n->owner);
    const int count = SplitIntoJobRanges(job.ranges, int(job.records.size()), 256);
    if (!JobQueueExists())
    {
        for (int i = 0; i < count; ++i)
            CapturePosesInRange(&job, unsigned(i));
        return;
    }
    ScheduleJobForEach(fence, &CapturePosesInRange, &job, count);
}

// The array stores pointers, so the returned reference stays valid when later records make the
// array grow. The scene owns the record until ProcessContacts deletes it.
ContactPairRecord& PhysicsScene::AddContactRecord()
{
    ContactPairRecord* record = LUDEX_NEW(ContactPairRecord, kMemPhysics)();
    m_ContactRecords.push_back(record);
    return *record;
}

// Flags the entry and queues its key, leaving the erase to EraseRemoved. Message handlers can
// therefore drop pairs while a table is being walked without breaking its iterator. Returns false
// for an absent or already flagged pair, so one removal queues its key once.
bool PhysicsScene::MarkRemoved(TriggerTable& table, dynamic_array<TriggerPairKey>& queue, const TriggerPairKey& key)
{
    auto it = table.find(key);
    if (it == table.end() || it->second.removed)
        return false;
    it->second.removed = true;
    queue.push_back(key);
    return true;
}

// Fetches the colliders of a pair and marks it removed in one go. Both tables are searched because
// the TrackTriggerStay methods copy plain pairs into the stay table, and each copy has to be
// marked. The output pointers are untouched when nothing is found.
bool PhysicsScene::TakeRemovedTriggerPair(const TriggerPairKey& key, Collider*& trigger, Collider*& other)
{
    bool found = false;
    TriggerTable* tables[2] = {&m_StayTable, &m_PlainTable};
    dynamic_array<TriggerPairKey>* queues[2] = {&m_StayEraseQueue, &m_PlainEraseQueue};
    for (int i = 0; i < 2; ++i)
    {
        auto it = tables[i]->find(key);
        if (it == tables[i]->end() || it->second.removed)
            continue;
        trigger = it->second.trigger;
        other = it->second.other;
        it->second.removed = true;
        queues[i]->push_back(key);
        found = true;
    }
    return found;
}

// Adds a pair, or revives one that was marked removed. Clearing the flag is enough for a key still
// waiting in the erase queue, because EraseRemoved skips entries that are not flagged.
void PhysicsScene::InsertTriggerPair(TriggerTable& table, TriggerIndex& index, const TriggerPairKey& key,
    Collider* trigger, Collider* other)
{
    TriggerPairEntry& entry = table[key];
    entry.removed = false;
    entry.trigger = trigger;
    entry.other = other;
    for (Collider* collider : {trigger, other})
    {
        auto it = index.find(collider);
        if (it == index.end())
            it = index.insert(std::make_pair(collider, dynamic_array<TriggerPairKey>(kMemPhysics))).first;
        // A pair can be inserted again while its key is still listed, so the search keeps each key
        // in a collider's list once.
        if (std::find(it->second.begin(), it->second.end(), key) == it->second.end())
            it->second.push_back(key);
    }
}

// Asks whether any receiver that SendTriggerMessage could address handles stay messages. The
// answer picks the table when the pair enters, so pairs nobody listens to cost nothing in
// ProcessTriggerStay.
bool PhysicsScene::WantsTriggerStay(Collider& trigger, Collider& other) const
{
    if (!kOnTriggerStay.HasOption(MessageIdentifier::kMessageInComponentMask))
        return false;
    return HandlesInMask(&trigger, kOnTriggerStay) || HandlesInMask(&other, kOnTriggerStay) ||
        HandlesInMask(BodyOrCollider(other), kOnTriggerStay) || HandlesInMask(BodyOrCollider(trigger), kOnTriggerStay);
}

// Tells both sides about each other, with the opposite collider as the argument. For a trigger on
// a child of body A touching a collider without a body, the receivers are the trigger, that
// collider and A.
void PhysicsScene::SendTriggerMessage(Collider& trigger, Collider& other, const MessageIdentifier& message)
{
    const ClassDescriptor* type = message.parameterType;
    Component* otherBody = BodyOrCollider(other);
    Component* triggerBody = BodyOrCollider(trigger);
    SendPhysicsMessage(&trigger, message, MessageArgument(&other, type));
    SendPhysicsMessage(otherBody, message, MessageArgument(&trigger, type));
    // The object comparison avoids addressing one GameObject twice when body and collider share
    // it. A child collider that is not a trigger is represented by its body alone.
    if (otherBody->GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        SendPhysicsMessage(&other, message, MessageArgument(&trigger, type));
    if (triggerBody->GetGameObjectPtr() != trigger.GetGameObjectPtr())
        SendPhysicsMessage(triggerBody, message, MessageArgument(&other, type));
}

void PhysicsScene::ProcessTriggerEnterExit()
{
    dynamic_array<TriggerPairRecord> records(kMemTempAlloc);
    // Swapping first means that records added while handlers run wait for the next round and
    // cannot disturb this loop.
    records.swap(m_TriggerRecords);
    for (const TriggerPairRecord& record : records)
    {
        // A collider may have lost its shape since the report. Such a record is skipped entirely,
        // exit message included.
        if (!record.trigger->GetShape() || !record.other->GetShape())
            continue;
        const TriggerPairKey key{record.trigger->GetShape(), record.other->GetShape()};
        if (record.status == physx::PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            // The pair may be in both tables, so both are marked, and before the message goes out,
            // so the stay pass that follows skips it.
            MarkRemoved(m_StayTable, m_StayEraseQueue, key);
            MarkRemoved(m_PlainTable, m_PlainEraseQueue, key);
            SendTriggerMessage(*record.trigger, *record.other, kOnTriggerExit);
        }
        else if (record.status == physx::PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            // The pair is stored before the enter message, so a handler that removes one of the
            // colliders finds an entry to mark.
            if (WantsTriggerStay(*record.trigger, *record.other))
                InsertTriggerPair(m_StayTable, m_StayIndex, key, record.trigger, record.other);
            else
                InsertTriggerPair(m_PlainTable, m_PlainIndex, key, record.trigger, record.other);
            SendTriggerMessage(*record.trigger, *record.other, kOnTriggerEnter);
        }
    }
}

// Runs after the enter and exit pass, so a pair that has just entered gets its first stay message
// in the same round.
void PhysicsScene::ProcessTriggerStay()
{
    for (auto it = m_StayTable.begin(); it != m_StayTable.end(); ++it)
    {
        TriggerPairEntry& entry = it->second;
        if (entry.removed)
            continue;
        // The key keeps the shapes from the time of entry. If a collider has since rebuilt or lost
        // its shape, the entry is stale and is queued for erasure. The null checks matter because
        // two null shapes would otherwise compare equal.
        if (entry.trigger->GetShape() == it->first.trigger && entry.other->GetShape() == it->first.other &&
            it->first.trigger && it->first.other)
            SendTriggerMessage(*entry.trigger, *entry.other, kOnTriggerStay);
        else
        {
            entry.removed = true;
            m_StayEraseQueue.push_back(it->first);
        }
    }
}

void PhysicsScene::ProcessContacts()
{
    dynamic_array<ContactPairRecord*> records(kMemTempAlloc);
    records.swap(m_ContactRecords);
    for (ContactPairRecord* record : records)
    {
        // Each side is addressed through its body, or through its collider when it has none. If
        // both are null, SendPhysicsMessage skips that side.
        Component* first = record->bodies[0]
            ? static_cast<Component*>(record->bodies[0])
            : static_cast<Component*>(record->colliders[0]);
        Component* second = record->bodies[1]
            ? static_cast<Component*>(record->bodies[1])
            : static_cast<Component*>(record->colliders[1]);
        const MessageIdentifier* messages[3] = {nullptr, nullptr, nullptr};
        if (record->events & physx::PxPairFlag::eNOTIFY_TOUCH_FOUND)
            messages[0] = &kOnCollisionEnter;
        if (record->events & physx::PxPairFlag::eNOTIFY_TOUCH_LOST)
            messages[1] = &kOnCollisionExit;
        if (record->events & physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS)
            messages[2] = &kOnCollisionStay;
        // One record can carry several events, and they go out in the order enter, exit, stay.
        for (const MessageIdentifier* message : messages)
        {
            if (!message)
                continue;
            // Both receivers get the same record, so side has to be set right before each send to
            // say which half is the receiver's own.
            record->side = 0;
            SendPhysicsMessage(first, *message, MessageArgument(record, message->parameterType));
            record->side = 1;
            SendPhysicsMessage(second, *message, MessageArgument(record, message->parameterType));
        }
        // The record ends here, so nothing may keep a pointer to it after its messages.
        LUDEX_DELETE(record, kMemPhysics);
    }
}

void PhysicsScene::ProcessJointBreaks(uint32_t previousRestrictions)
{
    dynamic_array<int32_t> joints(kMemTempAlloc);
    joints.swap(m_BrokenJoints);
    // No joint class is registered: the length of a joint's linear force is 0.
    for (int32_t instanceID : joints)
    {
        Component* joint = dynamic_ludex_cast<Component>(
            static_cast<Object*>(PPtr<Object>::FromInstanceID(instanceID)));
        if (joint && joint->GetGameObjectPtr() && joint->GetGameObject().IsActive())
        {
            MessageArgument argument(0.0f, kOnJointBreak.parameterType);
            joint->SendMessageAny(kOnJointBreak, argument);
        }
        // The handler may have destroyed the joint, so it is looked up again by ID and the earlier
        // pointer is not reused. An inactive joint gets no message but is still destroyed.
        joint = dynamic_ludex_cast<Component>(static_cast<Object*>(PPtr<Object>::FromInstanceID(instanceID)));
        if (joint && joint->GetGameObjectPtr())
        {
            // Destruction runs under the restrictions that held before ProcessEvents added its
            // own, which are put back for the next joint's message.
            const uint32_t restrictions = SetExecutionRestrictions(previousRestrictions);
            DestroyObjectHighLevel(joint);
            SetExecutionRestrictions(restrictions);
        }
    }
}

// Erases the queued pairs and cleans them out of the index. The colliders serve only as lookup
// keys and are not dereferenced, so they may already be gone.
void PhysicsScene::EraseRemoved(TriggerTable& table, dynamic_array<TriggerPairKey>& queue)
{
    for (const TriggerPairKey& key : queue)
    {
        auto it = table.find(key);
        // A pair revived after it was queued is no longer flagged and stays. A key queued twice
        // finds nothing the second time.
        if (it != table.end() && it->second.removed)
        {
            for (Collider* collider : {it->second.trigger, it->second.other})
            {
                TriggerIndex& index = &table == &m_StayTable ? m_StayIndex : m_PlainIndex;
                auto found = index.find(collider);
                if (found == index.end())
                    continue;
                dynamic_array<TriggerPairKey>& keys = found->second;
                keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
                // This also drops a list that RemovePairsIndexedUnder has already emptied.
                if (keys.empty())
                    index.erase(found);
            }
            table.erase(it);
        }
    }
    queue.clear();
}

// Delivers everything the last step recorded. The extra restriction bit is set for as long as
// handlers run, and erasing waits until they are done because the stay pass walks its table while
// it sends.
void PhysicsScene::ProcessEvents()
{
    const uint32_t previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    ProcessTriggerEnterExit();
    ProcessTriggerStay();
    ProcessContacts();
    ProcessJointBreaks(previous);
    SetExecutionRestrictions(previous);
    EraseRemoved(m_StayTable, m_StayEraseQueue);
    EraseRemoved(m_PlainTable, m_PlainEraseQueue);
}

// Marks all pairs of one collider through the index, without a table scan. The other collider's
// list keeps the key until EraseRemoved cleans it up.
void PhysicsScene::RemovePairsIndexedUnder(Collider& collider, TriggerTable& table,
    dynamic_array<TriggerPairKey>& queue, TriggerIndex& index)
{
    auto found = index.find(&collider);
    if (found == index.end())
        return;
    for (const TriggerPairKey& key : found->second)
        MarkRemoved(table, queue, key);
    found->second.clear();
}

// Must run before a collider is freed, since entries that are not marked are dereferenced by the
// stay pass and by the TrackTriggerStay methods. It sends no exit message.
void PhysicsScene::RemoveTriggerPairsOfCollider(Collider& collider)
{
    RemovePairsIndexedUnder(collider, m_PlainTable, m_PlainEraseQueue, m_PlainIndex);
    RemovePairsIndexedUnder(collider, m_StayTable, m_StayEraseQueue, m_StayIndex);
}

// Finds the colliders through the shapes now on the actor, so it has to run while they are still
// attached. Shapes are read in batches of 64: 150 shapes take three calls, starting at 0, 64 and
// 128.
void PhysicsScene::RemoveTriggerPairsOfBody(Rigidbody& body)
{
    physx::PxRigidDynamic* actor = body.GetActor();
    if (!actor)
        return;
    physx::PxShape* shapes[64];
    const physx::PxU32 total = actor->getNbShapes();
    for (physx::PxU32 start = 0; start < total; start += 64)
    {
        const physx::PxU32 count = actor->getShapes(shapes, 64, start);
        for (physx::PxU32 i = 0; i < count; ++i)
            if (Collider* collider = GetColliderOfShape(shapes[i]))
                RemoveTriggerPairsOfCollider(*collider);
    }
}

// Gives the body's live pairs stay messages from now on, for use when a handler appears after the
// pairs entered. The plain entry is kept, and only the stay table is written, so the loop's
// iterator stays valid. A pair already there is overwritten and not duplicated.
void PhysicsScene::TrackTriggerStayForBody(Rigidbody& body)
{
    for (const auto& entry : m_PlainTable)
        if (!entry.second.removed &&
            (entry.second.trigger->GetAttachedRigidbody() == &body ||
                entry.second.other->GetAttachedRigidbody() == &body))
            InsertTriggerPair(m_StayTable, m_StayIndex, entry.first, entry.second.trigger, entry.second.other);
}

// Same copy for the pairs of one collider on either side, matched by pointer alone.
void PhysicsScene::TrackTriggerStayForCollider(Collider& collider)
{
    for (const auto& entry : m_PlainTable)
        if (!entry.second.removed && (entry.second.trigger == &collider || entry.second.other == &collider))
            InsertTriggerPair(m_StayTable, m_StayIndex, entry.first, entry.second.trigger, entry.second.other);
}

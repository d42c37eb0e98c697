#include "Modules/Physics2D/PhysicsScene2D.h"

#include <cmath>
#include <limits>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/WorldContactListener2D.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    bool IsFinitePose(const b2Body& body)
    {
        const b2Vec2& p = body.GetPosition();
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(body.GetAngle());
    }

    bool IsFiniteMotion(const b2Body& body)
    {
        const b2Vec2& v = body.GetLinearVelocity();
        return IsFinitePose(body) && std::isfinite(v.x) && std::isfinite(v.y) &&
            std::isfinite(body.GetAngularVelocity());
    }

    // Box2D keeps a contact's update to its own classes; this reaches it for the trigger pass.
    struct TriggerContactUpdate2D : b2Contact
    {
        static void Run(b2Contact& contact, b2ContactListener* listener)
        {
            void (b2Contact::*update)(b2ContactListener*) = &TriggerContactUpdate2D::Update;
            (contact.*update)(listener);
        }
    };

    bool IsActiveBody(const b2Body& body)
    {
        return body.IsAwake() && body.GetType() != b2_staticBody;
    }
}

PhysicsScene2D::PhysicsScene2D(MemLabelId label, int32_t handle)
    : m_Label(label)
    , m_Handle(handle)
    , m_World(nullptr)
    , m_GroundBody(nullptr)
    , m_Contacts(nullptr)
    , m_ContactListener(nullptr)
    , m_ContactFilter(nullptr)
    , m_IgnoredPairs(label)
    , m_InterpolationList(label)
    , m_BodyPassOrder(label)
    , m_SimulationTime(0.0)
    , m_StepTime(0.0f)
    , m_Simulating(false)
    , m_OrderingDirty(true)
{
    for (Rigidbody2DDepthNode& list : m_DepthLists)
        list.MakeSentinel();
    m_BreakableJoints.MakeSentinel();
    m_Effectors.MakeSentinel();
}

PhysicsScene2D::~PhysicsScene2D()
{
    DestroyWorld();
}

namespace
{
    b2Vec2 SettingsGravity()
    {
        const Physics2DSettings* settings = GetPhysics2DSettings();
        return settings ? b2Vec2(settings->GetGravity().x, settings->GetGravity().y) : b2Vec2(0.0f, 0.0f);
    }
}

void PhysicsScene2D::CreateWorld()
{
    if (m_World)
        return;
    m_World = LUDEX_NEW(b2World, m_Label)(SettingsGravity());
    m_WorldUsed = false;
    m_Contacts = LUDEX_NEW(PhysicsContacts2D, m_Label)(*this);
    m_ContactListener = LUDEX_NEW(WorldContactListener2D, m_Label)(*m_Contacts);
    m_ContactFilter = LUDEX_NEW(WorldContactFilter2D, m_Label)(*this);
    m_World->SetContactListener(m_ContactListener);
    m_World->SetContactFilter(m_ContactFilter);
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.allowSleep = true;
    ground.awake = false;
    ground.gravityScale = 1.0f;
    m_GroundBody = m_World->CreateBody(&ground);
}

void PhysicsScene2D::DestroyWorld()
{
    if (!m_World)
        return;
    for (b2Joint* joint = m_World->GetJointList(); joint; joint = joint->GetNext())
        if (Joint2D* owner = GetJoint2DOfJoint(joint))
            owner->DetachFromDestroyedWorld();
    while (!m_BreakableJoints.IsEmptyList())
        m_BreakableJoints.next->owner->DetachFromDestroyedWorld();
    while (!m_Effectors.IsEmptyList())
        m_Effectors.next->owner->DetachFromDestroyedWorld();
    for (b2Body* body = m_World->GetBodyList(); body; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
            if (Collider2D* collider = GetCollider2DOfFixture(fixture))
            {
                // An effector out of the list may still hold this world's contacts.
                if (Effector2D* effector = Effector2D::GetEffectorOf(*collider))
                    effector->DetachFromDestroyedWorld();
                collider->DetachFromDestroyedWorld();
            }
        if (Rigidbody2D* rigidbody = GetRigidbody2DOfBody(body))
            rigidbody->DetachFromDestroyedWorld();
    }
    for (Rigidbody2DDepthNode& list : m_DepthLists)
        while (list.next != &list)
            list.next->owner->DetachFromDestroyedWorld();
    m_World->SetContactListener(nullptr);
    m_World->SetContactFilter(nullptr);
    LUDEX_DELETE(m_ContactListener, m_Label);
    m_ContactListener = nullptr;
    LUDEX_DELETE(m_ContactFilter, m_Label);
    m_ContactFilter = nullptr;
    LUDEX_DELETE(m_Contacts, m_Label);
    m_Contacts = nullptr;
    LUDEX_DELETE(m_World, m_Label);
    m_World = nullptr;
    m_GroundBody = nullptr;
    m_IgnoredPairs.clear();
    m_ColliderShapes = 0;
    m_ShapeBoundReported = false;
    m_InterpolationList.clear();
    m_OrderingDirty = true;
    ++m_DepthListsChanges;
}

bool PhysicsScene2D::HoldsUnusedWorld() const
{
    return m_World && !m_WorldUsed && m_World->GetGravity() == SettingsGravity();
}

bool PhysicsScene2D::IsEmpty() const
{
    if (!m_World)
        return true;
    return m_World->GetBodyCount() == 1 && m_World->GetJointCount() == 0 && m_GroundBody->GetFixtureList() == nullptr &&
        m_GroundBody->GetJointList() == nullptr;
}

Rigidbody2DDepthNode& PhysicsScene2D::GetDepthList(int depth)
{
    if (depth < 0)
        depth = 0;
    if (depth >= kDepthListCount)
        depth = kDepthListCount - 1;
    if (depth >= m_DepthListsUsed)
        m_DepthListsUsed = depth + 1;
    return m_DepthLists[depth];
}

void PhysicsScene2D::AddBodyAtDepth(Rigidbody2D& body)
{
    GameObject* go = body.GetGameObjectPtr();
    Transform* transform = go ? go->QueryTransform() : nullptr;
    Rigidbody2DDepthNode& node = body.GetDepthNode();
    node.RemoveFromList();
    node.owner = &body;
    node.InsertBefore(GetDepthList(transform ? transform->GetDepth() : 0));
    m_OrderingDirty = true;
    ++m_DepthListsChanges;
}

void PhysicsScene2D::RemoveBody(Rigidbody2D& body)
{
    body.GetDepthNode().RemoveFromList();
    Rigidbody2DMotionState& state = body.GetMotionState();
    if (state.interpolationIndex >= 0 && size_t(state.interpolationIndex) < m_InterpolationList.size() &&
        m_InterpolationList[size_t(state.interpolationIndex)] == &state)
        m_InterpolationList[size_t(state.interpolationIndex)] = nullptr;
    state.interpolationIndex = -1;
    m_OrderingDirty = true;
    ++m_DepthListsChanges;
}

bool PhysicsScene2D::AddColliderShapes(int count)
{
    if (count > kMaxColliderShapes - m_ColliderShapes)
        return false;
    m_ColliderShapes += count;
    return true;
}

void PhysicsScene2D::RemoveColliderShapes(int count)
{
    m_ColliderShapes = count < m_ColliderShapes ? m_ColliderShapes - count : 0;
    m_ShapeBoundReported = false;
}

bool PhysicsScene2D::TakeShapeBoundReport()
{
    const bool first = !m_ShapeBoundReported;
    m_ShapeBoundReported = true;
    return first;
}

bool PhysicsScene2D::IsCollisionIgnored(const Collider2D* a, const Collider2D* b) const
{
    if (!a || !b || a == b || m_IgnoredPairs.empty())
        return false;
    const bool aFirst = a->GetInstanceID() < b->GetInstanceID();
    return m_IgnoredPairs.find(ColliderPair{aFirst ? a : b, aFirst ? b : a}) != m_IgnoredPairs.end();
}

void PhysicsScene2D::RemoveIgnoredPairs(const Collider2D* collider)
{
    if (m_IgnoredPairs.empty())
        return;
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
    {
        if (it->first == collider || it->second == collider)
            it = m_IgnoredPairs.erase(it);
        else
            ++it;
    }
}

void PhysicsScene2D::Step(float dt)
{
    if (!m_World)
        return;
    m_WorldUsed = true;
    m_Contacts->IncrementStep();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int velocityIterations = settings ? settings->GetVelocityIterations() : 8;
    const int positionIterations = settings ? settings->GetPositionIterations() : 3;
    m_SolvingStep = dt > 0.0f;
    m_World->Step(dt, velocityIterations, positionIterations);
    m_SolvingStep = false;
    if (dt > 0.0f)
        ++m_SolveCount;
    UpdateTriggerContacts();
}

void PhysicsScene2D::UpdateTriggerContacts()
{
    // Trigger contacts see the overlap of the step's final poses in the same step, not the next one.
    for (b2Contact* contact = m_World->GetContactList(); contact; contact = contact->GetNext())
    {
        const b2Fixture* a = contact->GetFixtureA();
        const b2Fixture* b = contact->GetFixtureB();
        if (!contact->IsEnabled() || (!a->IsSensor() && !b->IsSensor()))
            continue;
        if (IsActiveBody(*a->GetBody()) || IsActiveBody(*b->GetBody()))
            TriggerContactUpdate2D::Run(*contact, m_ContactListener);
    }
}

void PhysicsScene2D::Simulate(float dt)
{
    BeginSimulate(dt);
    Step(dt);
    EndSimulate(dt);
}

void PhysicsScene2D::BeginSimulate(float dt)
{
    m_Simulating = true;
    // The clock as it reads now: the fixed clock in the fixed update, the frame's clock for a step a
    // script runs from the frame's update, so that the poses between steps start from the step's own time.
    m_SimulationTime = GetTimeSource().GetCurTime();
    m_StepTime = dt;
    // The source poses are copied while Box2D steps; the step does not touch pose records.
    if (!m_InterpolationList.empty())
        m_PoseJobs.Run(&UpdateInterpolationSourcePosesJob, m_InterpolationList.data(), int(m_InterpolationList.size()),
            GetPhysics2DSolverTuning().jobOptions.m_InterpolationPosesPerJob);
}

void PhysicsScene2D::EndSimulate(float dt)
{
    m_PoseJobs.Wait();
    // A joint to the ground body carries a non-finite impulse from a broken body into the ground's
    // pose and velocity (Box2D scales it by the ground's zero inverse mass). The ground goes back to
    // rest at the origin: only a change of type clears a static body's velocity.
    if (m_GroundBody && !IsFiniteMotion(*m_GroundBody))
    {
        m_GroundBody->SetType(b2_kinematicBody);
        m_GroundBody->SetType(b2_staticBody);
        m_GroundBody->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    }
    if (m_OrderingDirty)
    {
        m_InterpolationList.clear();
        const int32_t bodies = m_World->GetBodyCount();
        if (bodies > 1)
            m_InterpolationList.reserve(size_t(bodies - 1));
    }
    RunBodyPass();
    m_OrderingDirty = false;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager)
        manager->ClearTransformChanges();
    if (!m_Effectors.IsEmptyList())
        UpdateEffectors(dt);
    if (!m_BreakableJoints.IsEmptyList())
        CheckJointBreaks(dt);
    if (m_Contacts)
        m_Contacts->ProcessContacts(nullptr, IsWorldPlaying());
    m_Simulating = false;
}

void PhysicsScene2D::AddBreakableJoint(Joint2D& joint)
{
    Joint2DListNode& node = joint.GetBreakableNode();
    node.RemoveFromList();
    node.InsertBefore(m_BreakableJoints);
}

void PhysicsScene2D::AddEffector(Effector2D& effector)
{
    Effector2DListNode& node = effector.GetSceneNode();
    node.RemoveFromList();
    node.InsertBefore(m_Effectors);
}

void PhysicsScene2D::UpdateEffectors(float dt)
{
    for (Effector2DListNode* node = m_Effectors.next; node != &m_Effectors;)
    {
        Effector2D& effector = *node->owner;
        node = node->next;
        if (!effector.GetContacts().empty())
            effector.ApplyForces(dt);
    }
}

namespace
{
    bool JointBreaks(const Joint2D& joint, float dt)
    {
        const float kNone = std::numeric_limits<float>::infinity();
        if (joint.GetBreakForce() != kNone && Magnitude(joint.GetReactionForce(dt)) > joint.GetBreakForce())
            return true;
        // The torque's size breaks the joint, whichever way it twists.
        return joint.GetBreakTorque() != kNone && std::fabs(joint.GetReactionTorque(dt)) > joint.GetBreakTorque();
    }
}

void PhysicsScene2D::CheckJointBreaks(float dt)
{
    if (m_BreakableJoints.IsEmptyList())
        return;
    // Taken by ID first: a handler may destroy any joint, this one or the next. Each joint is checked
    // when its turn comes, after the handlers of the joints before it.
    dynamic_array<int32_t> listed(kMemTempAlloc);
    for (Joint2DListNode* node = m_BreakableJoints.next; node != &m_BreakableJoints; node = node->next)
        listed.push_back(node->owner->GetInstanceID());
    for (int32_t id : listed)
    {
        Joint2D* joint = dynamic_ludex_cast<Joint2D>(Object::FindInstanceIDInMemory(id, false));
        GameObject* go = joint ? joint->GetGameObjectPtr() : nullptr;
        if (!go || !JointBreaks(*joint, dt))
            continue;
        const uint32_t restrictions = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
        MessageArgument argument(joint, TypeOf<Joint2D>());
        go->SendMessageAny(kOnJointBreak2D, argument);
        SetExecutionRestrictions(restrictions);
        joint = dynamic_ludex_cast<Joint2D>(Object::FindInstanceIDInMemory(id, false));
        if (joint && joint->GetGameObjectPtr())
            DestroyObjectHighLevel(joint, true);
    }
}

namespace
{
    // Writes the body's pose to its transform, keeping the transform's z and its turn out of the plane.
    // A root transform that still holds a write turned about z alone has that write's z and no turn
    // out of the plane, which it is not asked for again. The write raises no bits of the unmarked
    // systems, which the clear after the pass would take away again.
    void WriteBodyPose(Transform& transform, Rigidbody2DMotionState& state, b2Vec2 at, float angle, bool root,
        uint64_t unmarkedSystems)
    {
        Vector3f position(0.0f, 0.0f, state.writtenZ);
        Quaternionf rotation = Quaternionf::identity;
        if (!root || !state.poseWritten || !state.writtenInPlane)
            transform.GetPositionAndRotation(position, rotation);
        Pose2D pose;
        pose.position = Vector3f(at.x, at.y, position.z);
        const bool inPlane = rotation.x == 0.0f && rotation.y == 0.0f;
        if (inPlane)
        {
            // A turn about z alone is the body's angle.
            const float half = 0.5f * angle;
            pose.rotation = Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
        }
        else
        {
            if (rotation.w < 0.0f)
                rotation = -rotation;
            const float turn = 0.5f * (angle - 2.0f * std::atan2(rotation.z, rotation.w));
            const Quaternionf aboutZ(0.0f, 0.0f, std::sin(turn), std::cos(turn));
            pose.rotation = aboutZ * rotation;
        }
        transform.SetPositionAndRotation(pose.position, pose.rotation, unmarkedSystems);
        state.currentPose = pose;
        state.transformPose = pose;
        state.poseWritten = 1;
        state.writtenX = at.x;
        state.writtenY = at.y;
        state.writtenAngle = angle;
        state.writtenZ = pose.position.z;
        state.writtenInPlane = inPlane ? 1 : 0;
    }
}

namespace
{
    // The game object's transform: as QueryTransform finds it, without the call when it comes first.
    Transform* TransformOfBody(const GameObject& go)
    {
        const ClassDescriptor* type = TypeOf<Transform>();
        if (go.GetComponentCount() > 0 &&
            uint32_t(go.GetComponentTypeIndexAtIndex(0)) - type->runtimeTypeIndex < type->descendantCount)
            return static_cast<Transform*>(go.GetComponentAtIndex(0));
        return go.QueryTransform();
    }
}

void PhysicsScene2D::RunBodyOfPass(Rigidbody2D& rigidbody, int depth)
{
    b2Body* body = rigidbody.GetBody();
    Rigidbody2DMotionState& state = rigidbody.GetMotionState();
    // Read before the write below stores the bytes beside them.
    const bool movesPending = state.movePositionPending || state.moveRotationPending;
    if (body && rigidbody.GetSimulated())
    {
        Rigidbody2D* parent = rigidbody.HasParentBody() ? rigidbody.GetParentBody() : nullptr;
        const bool isStatic = body->GetType() == b2_staticBody;
        GameObject* go = nullptr;
        Transform* transform = nullptr;
        if (parent || (isStatic && depth > 0) || body->IsAwake())
        {
            go = rigidbody.GetGameObjectPtr();
            transform = go ? TransformOfBody(*go) : nullptr;
        }
        if (transform)
        {
            b2Body* parentBody = parent ? parent->GetBody() : nullptr;
            if (rigidbody.GetBodyType() == kRigidbodyType2DKinematic && parentBody && parentBody->IsAwake())
            {
                // Follows its transform, which the parent's write has just moved.
                Pose2D pose;
                rigidbody.ReadTransformPose(pose);
                const float angle = ZAngleOfRotation(pose.rotation);
                if (std::isfinite(pose.position.x) && std::isfinite(pose.position.y) && std::isfinite(angle))
                    body->SetTransform(b2Vec2(pose.position.x, pose.position.y), angle);
                body->SetAwake(true);
                state.currentPose = pose;
                state.transformPose = pose;
            }
            else
            {
                if (!IsFinitePose(*body))
                    rigidbody.ResetInvalidBodyPose();
                rigidbody.EnforceFrozenAxes();
                // A body that did not move under a transform that still holds its last
                // write needs no new write (bodies under other bodies move with them).
                const b2Vec2 at = body->GetPosition();
                const float angle = body->GetAngle();
                const bool root = !parent && depth == 0;
                const bool unchanged = root && state.poseWritten && at.x == state.writtenX && at.y == state.writtenY &&
                    angle == state.writtenAngle;
                if (!unchanged)
                    WriteBodyPose(*transform, state, at, angle, root, m_PassUnmarkedSystems);
            }
        }
    }
    if (movesPending)
        rigidbody.FinishPendingMoves();
    if (m_OrderingDirty && body && body->GetType() != b2_staticBody && rigidbody.GetInterpolation() != kInterpolateNone)
    {
        state.interpolationIndex = int32_t(m_InterpolationList.size());
        m_InterpolationList.push_back(&state);
    }
}

void PhysicsScene2D::RefreshBodyPassOrder()
{
    m_BodyPassOrder.clear();
    for (int depth = 0; depth < m_DepthListsUsed; ++depth)
    {
        Rigidbody2DDepthNode& list = m_DepthLists[depth];
        for (Rigidbody2DDepthNode* node = list.next; node != &list; node = node->next)
            m_BodyPassOrder.push_back(Rigidbody2DPassEntry{node->owner, depth});
    }
    m_BodyPassOrderTaken = m_DepthListsChanges;
}

void PhysicsScene2D::RunBodyPassFrom(int depth, Rigidbody2DDepthNode* node)
{
    for (; depth < m_DepthListsUsed; ++depth)
    {
        Rigidbody2DDepthNode& list = m_DepthLists[depth];
        if (!node)
            node = list.next;
        while (node != &list)
        {
            Rigidbody2D& rigidbody = *node->owner;
            node = node->next;
            RunBodyOfPass(rigidbody, depth);
        }
        node = nullptr;
    }
}

namespace
{
    // What the write of a body reads lies behind a chain of pointers (the component, its game
    // object, the component list, the transform, the transform's storage, its entry), each load
    // waiting for the one before. Over many bodies, the pass loads each link of the chain for a
    // body some bodies ahead of the one it writes, a link nearer each time, so that the loads of
    // several bodies are under way together and have arrived when the write reads them. A few
    // bodies stay in the cache from step to step, where loading ahead would only cost.
    enum
    {
        kAheadComponent = 12,
        kAheadGameObject = 10,
        kAheadComponentList = 8,
        kAheadTransform = 6,
        kAheadStorage = 4,
        kAheadEntry = 2,
        kAheadSlots = 16,
        kLoadAheadFromBodies = 64
    };

    struct BodyPassAhead
    {
        GameObject* go;
        Transform* transform;
        TransformHierarchy* hierarchy;
        int32_t index;
    };

    // Every cache line the object lies in.
    void PrefetchPassLines(const void* object, size_t size)
    {
        const uintptr_t first = reinterpret_cast<uintptr_t>(object) & ~uintptr_t(63);
        const uintptr_t end = reinterpret_cast<uintptr_t>(object) + size;
        for (uintptr_t line = first; line < end; line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(line));
    }

    // The loads of the links for the bodies ahead of body i (which may be before the first: the
    // pass starts kAheadComponent bodies early). A slot is filled at the game object's link before
    // the later links read it.
    void LoadBodyPassAhead(const Rigidbody2DPassEntry* order, ptrdiff_t count, ptrdiff_t i, BodyPassAhead* ahead)
    {
        ptrdiff_t j = i + kAheadComponent;
        if (j < count)
            PrefetchPassLines(order[j].rigidbody, sizeof(Rigidbody2D));
        j = i + kAheadGameObject;
        if (j >= 0 && j < count)
        {
            // Only the bodies the pass may write go further: sleeping roots stop here.
            const Rigidbody2DPassEntry& entry = order[j];
            const b2Body* body = entry.rigidbody->GetBody();
            BodyPassAhead& slot = ahead[j % kAheadSlots];
            slot = BodyPassAhead();
            if (body && (body->IsAwake() || entry.depth > 0 || entry.rigidbody->HasParentBody()))
                slot.go = entry.rigidbody->GetGameObjectPtr();
            if (slot.go)
                slot.go->PrefetchComponentList();
        }
        j = i + kAheadComponentList;
        if (j >= 0 && j < count)
            if (const GameObject* go = ahead[j % kAheadSlots].go)
                go->PrefetchComponents();
        j = i + kAheadTransform;
        if (j >= 0 && j < count)
        {
            BodyPassAhead& slot = ahead[j % kAheadSlots];
            slot.transform = slot.go ? slot.go->QueryTransform() : nullptr;
            if (slot.transform)
                slot.transform->PrefetchStorageAccess();
        }
        j = i + kAheadStorage;
        if (j >= 0 && j < count)
        {
            BodyPassAhead& slot = ahead[j % kAheadSlots];
            if (slot.transform)
            {
                const TransformAccess access = slot.transform->GetTransformAccessNoSync();
                slot.hierarchy = access.hierarchy;
                slot.index = access.index;
                // The lines a write and the change queue read.
                if (slot.hierarchy)
                    PrefetchPassLines(slot.hierarchy, 128);
            }
        }
        j = i + kAheadEntry;
        if (j >= 0 && j < count)
            if (const TransformHierarchy* h = ahead[j % kAheadSlots].hierarchy)
            {
                const int32_t index = ahead[j % kAheadSlots].index;
                __builtin_prefetch(&h->localPositions[index]);
                PrefetchPassLines(&h->localRotationScales[index], sizeof(TransformRotationScale));
                __builtin_prefetch(&h->changedSystems[index]);
                __builtin_prefetch(&h->interestedSystems[index]);
                __builtin_prefetch(&h->subtreeSize[index]);
            }
    }
}

void PhysicsScene2D::RunBodyPass()
{
    // Nothing reads the watched systems' bits between the pass and the clear after it (EndSimulate),
    // so the pass's writes leave them unraised.
    const PhysicsManager2D* manager = GetPhysicsManager2D();
    m_PassUnmarkedSystems = manager ? manager->GetWatchedSystems() : 0;
    if (m_BodyPassOrderTaken != m_DepthListsChanges)
        RefreshBodyPassOrder();
    const uint32_t changes = m_DepthListsChanges;
    const Rigidbody2DPassEntry* order = m_BodyPassOrder.data();
    const ptrdiff_t count = ptrdiff_t(m_BodyPassOrder.size());
    const bool loadAhead = count >= kLoadAheadFromBodies;
    BodyPassAhead ahead[kAheadSlots];
    for (ptrdiff_t i = loadAhead ? -ptrdiff_t(kAheadComponent) : 0; i < count; ++i)
    {
        if (loadAhead)
            LoadBodyPassAhead(order, count, i, ahead);
        if (i < 0)
            continue;
        RunBodyOfPass(*order[i].rigidbody, order[i].depth);
        if (m_DepthListsChanges != changes)
        {
            // A body joined or left the lists meanwhile: the rest of the pass follows the links
            // from the body that came next in this one's list when it began.
            const int depth = order[i].depth;
            const bool nextInList = i + 1 < count && order[i + 1].depth == depth;
            RunBodyPassFrom(depth, nextInList ? &order[i + 1].rigidbody->GetDepthNode() : &m_DepthLists[depth]);
            return;
        }
    }
}

#include "Modules/Physics2D/PhysicsScene2D.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    bool IsFinitePose(const b2Body& body)
    {
        const b2Vec2& p = body.GetPosition();
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(body.GetAngle());
    }
}

void Rigidbody2DDepthNode::InsertBefore(Rigidbody2DDepthNode& where)
{
    next = &where;
    previous = where.previous;
    where.previous->next = this;
    where.previous = this;
}

void Rigidbody2DDepthNode::RemoveFromList()
{
    if (!next)
        return;
    previous->next = next;
    next->previous = previous;
    next = nullptr;
    previous = nullptr;
}

PhysicsScene2D::PhysicsScene2D(MemLabelId label, int32_t handle)
    : m_Label(label)
    , m_Handle(handle)
    , m_World(nullptr)
    , m_GroundBody(nullptr)
    , m_Contacts(nullptr)
    , m_IgnoredPairs(label)
    , m_InterpolationList(label)
    , m_SimulationTime(0.0)
    , m_StepTime(0.0f)
    , m_Simulating(false)
    , m_OrderingDirty(true)
{
    for (Rigidbody2DDepthNode& list : m_DepthLists)
    {
        list.next = &list;
        list.previous = &list;
    }
}

PhysicsScene2D::~PhysicsScene2D()
{
    DestroyWorld();
}

void PhysicsScene2D::CreateWorld()
{
    if (m_World)
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const b2Vec2 gravity = settings ? b2Vec2(settings->GetGravity().x, settings->GetGravity().y) : b2Vec2(0.0f, 0.0f);
    m_World = LUDEX_NEW(b2World, m_Label)(gravity);
    m_Contacts = LUDEX_NEW(PhysicsContacts2D, m_Label)(*this);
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
    for (b2Body* body = m_World->GetBodyList(); body; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
            if (Collider2D* collider = GetCollider2DOfFixture(fixture))
                collider->DetachFromDestroyedWorld();
        if (Rigidbody2D* rigidbody = GetRigidbody2DOfBody(body))
            rigidbody->DetachFromDestroyedWorld();
    }
    for (Rigidbody2DDepthNode& list : m_DepthLists)
        while (list.next != &list)
            list.next->owner->DetachFromDestroyedWorld();
    m_World->SetContactListener(nullptr);
    LUDEX_DELETE(m_Contacts, m_Label);
    m_Contacts = nullptr;
    LUDEX_DELETE(m_World, m_Label);
    m_World = nullptr;
    m_GroundBody = nullptr;
    m_IgnoredPairs.clear();
    m_InterpolationList.clear();
    m_OrderingDirty = true;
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
    m_Contacts->IncrementStep();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int velocityIterations = settings ? settings->GetVelocityIterations() : 8;
    const int positionIterations = settings ? settings->GetPositionIterations() : 3;
    m_World->Step(dt, velocityIterations, positionIterations);
}

void PhysicsScene2D::Simulate(float dt)
{
    m_Simulating = true;
    const TimeManager* time = GetTimeManagerIfExists();
    m_SimulationTime = time ? time->GetCurTime() : 0.0;
    m_StepTime = dt;
    CopyInterpolationPoses();
    Step(dt);
    if (m_OrderingDirty)
    {
        m_InterpolationList.clear();
        const int32_t bodies = m_World->GetBodyCount();
        if (bodies > 1)
            m_InterpolationList.reserve(size_t(bodies - 1));
    }
    RunBodyPass();
    m_OrderingDirty = false;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->ClearTransformChanges();
    m_Contacts->ProcessContacts(nullptr, true);
    m_Simulating = false;
}

void PhysicsScene2D::CopyInterpolationPoses()
{
    for (Rigidbody2DMotionState* state : m_InterpolationList)
    {
        if (!state || !state->owner->GetSimulated())
            continue;
        if (state->owner->GetInterpolation() != kInterpolateNone)
        {
            state->previousPose = state->currentPose;
            state->hasPreviousPose = 1;
        }
        else
            state->hasPreviousPose = 0;
    }
}

void PhysicsScene2D::RunBodyPass()
{
    for (int depth = 0; depth < kDepthListCount; ++depth)
    {
        Rigidbody2DDepthNode& list = m_DepthLists[depth];
        for (Rigidbody2DDepthNode* node = list.next; node != &list;)
        {
            Rigidbody2D& rigidbody = *node->owner;
            node = node->next;
            b2Body* body = rigidbody.GetBody();
            Rigidbody2DMotionState& state = rigidbody.GetMotionState();
            if (body && rigidbody.GetSimulated())
            {
                Rigidbody2D* parent = rigidbody.GetParentBody();
                const bool isStatic = body->GetType() == b2_staticBody;
                GameObject* go = rigidbody.GetGameObjectPtr();
                Transform* transform = go ? go->QueryTransform() : nullptr;
                if (transform && (parent || (isStatic && depth > 0) || body->IsAwake()))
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
                        Vector3f position;
                        Quaternionf rotation;
                        transform->GetPositionAndRotation(position, rotation);
                        if (rotation.w < 0.0f)
                            rotation = -rotation;
                        const float turn = 0.5f * (body->GetAngle() - 2.0f * std::atan2(rotation.z, rotation.w));
                        const Quaternionf aboutZ(0.0f, 0.0f, std::sin(turn), std::cos(turn));
                        Pose2D pose;
                        pose.position = Vector3f(body->GetPosition().x, body->GetPosition().y, position.z);
                        pose.rotation = aboutZ * rotation;
                        transform->SetPositionAndRotation(pose.position, pose.rotation);
                        state.currentPose = pose;
                        state.transformPose = pose;
                    }
                }
            }
            rigidbody.FinishPendingMoves();
            if (m_OrderingDirty && body && body->GetType() != b2_staticBody &&
                rigidbody.GetInterpolation() != kInterpolateNone)
            {
                state.interpolationIndex = int32_t(m_InterpolationList.size());
                m_InterpolationList.push_back(&state);
            }
        }
    }
}

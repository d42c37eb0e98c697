// One 2D world: a Box2D world with its ground body and contact bookkeeping, the bodies ordered by
// the depth of their transforms, the interpolation list, and the step around the Box2D step.
#pragma once

#include <cstdint>

#include "Modules/Physics2D/Effector2D.h"
#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/Physics2DPoseJobs.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Body;
class b2World;
class Collider2D;
class PhysicsContacts2D;
class WorldContactFilter2D;
class WorldContactListener2D;

// A body of the pass after the step, with the depth of its list.
struct Rigidbody2DPassEntry
{
    Rigidbody2D* rigidbody;
    int depth;
};

class PhysicsScene2D
{
public:
    enum
    {
        kDepthListCount = 64
    };
    // The most collider shapes (fixtures) one world holds. Box2D's broad phase gathers a step's candidate
    // pairs in one buffer whose size in bytes is a 32-bit int, so past 262,343,953 pairs the buffer's growth
    // overflows and the step crashes: about 22,900 overlapping shapes reach that, each queued once. The
    // bound leaves room for every shape of the world being queued five times between two steps (made, its
    // body moved, retyped or re-enabled).
    static constexpr int kMaxColliderShapes = 10000;

    PhysicsScene2D(MemLabelId label, int32_t handle);
    ~PhysicsScene2D();
    PhysicsScene2D(const PhysicsScene2D&) = delete;
    PhysicsScene2D& operator=(const PhysicsScene2D&) = delete;

    void CreateWorld();
    // Tears the world down; bodies and colliders still in it forget their Box2D objects.
    void DestroyWorld();
    // No world, or one holding only the ground body with no fixtures and no joints.
    bool IsEmpty() const;
    // A world as CreateWorld makes it now: never handed out (world, ground body or contacts) nor
    // stepped since it was made, and with the settings' gravity.
    bool HoldsUnusedWorld() const;

    int32_t GetHandle() const { return m_Handle; }
    b2World* GetWorld() const
    {
        m_WorldUsed = true;
        return m_World;
    }
    b2Body* GetGroundBody() const
    {
        m_WorldUsed = true;
        return m_GroundBody;
    }
    // Steps that ran the solver with a positive time, and whether the running step does.
    uint32_t GetSolveCount() const { return m_SolveCount; }
    bool IsSolvingStep() const { return m_SolvingStep; }
    PhysicsContacts2D* GetContacts() const
    {
        m_WorldUsed = true;
        return m_Contacts;
    }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    // Depth lists: d in 0..63, a negative d gives list 0, deeper ones list 63.
    Rigidbody2DDepthNode& GetDepthList(int depth);
    void AddBodyAtDepth(Rigidbody2D& body);
    void RemoveBody(Rigidbody2D& body);
    bool IsOrderingDirty() const { return m_OrderingDirty; }
    void SetOrderingDirty() { m_OrderingDirty = true; }
    const dynamic_array<Rigidbody2DMotionState*>& GetInterpolationList() const { return m_InterpolationList; }

    // Joints with a finite break force or torque, oldest link first.
    void AddBreakableJoint(Joint2D& joint);
    Joint2DListNode& GetBreakableJoints() { return m_BreakableJoints; }
    // Breaks every listed joint whose reaction over dt exceeds its thresholds: "OnJointBreak2D",
    // then the component is destroyed.
    void CheckJointBreaks(float dt);

    // Effectors that act after each step, oldest link first.
    void AddEffector(Effector2D& effector);
    Effector2DListNode& GetEffectors() { return m_Effectors; }
    // Every listed effector holding contacts applies its forces.
    void UpdateEffectors(float dt);

    // Counts count more collider shapes in the world, or answers false when they would take it past
    // kMaxColliderShapes.
    bool AddColliderShapes(int count);
    void RemoveColliderShapes(int count);
    int GetColliderShapeCount() const { return m_ColliderShapes; }
    // True the first time a collider is refused since the world last had room.
    bool TakeShapeBoundReport();

    bool IsCollisionIgnored(const Collider2D* a, const Collider2D* b) const;
    void RemoveIgnoredPairs(const Collider2D* collider);

    // Counts the step and steps the Box2D world with the settings' iteration counts, then updates
    // the trigger contacts that have an awake body at the poses the step ended with.
    void Step(float dt);
    // The whole step of one scene: poses, Box2D step, the body pass and the contacts.
    void Simulate(float dt);
    // Simulate in three stages, for stepping the worlds of several scenes at once: the stages before
    // and after the Box2D step run on the main thread; the Box2D step (Step) of one scene touches only
    // that scene's world, contacts and effectors and may run on a job while other scenes step.
    void BeginSimulate(float dt);
    void EndSimulate(float dt);
    bool IsSimulating() const { return m_Simulating; }
    double GetSimulationTime() const { return m_SimulationTime; }
    float GetStepTime() const { return m_StepTime; }

private:
    void UpdateTriggerContacts();
    struct ColliderPair
    {
        const Collider2D* first;
        const Collider2D* second;
        bool operator==(const ColliderPair& o) const { return first == o.first && second == o.second; }
    };
    struct ColliderPairHash
    {
        uint32_t operator()(const ColliderPair& p) const
        {
            return core::HashPointer(p.first) ^ (core::HashPointer(p.second) * 31u);
        }
    };

    // One body of the pass after the Box2D step: its pose to its transform, a kinematic child's
    // transform to its body, pending moves finished, the interpolation list rebuilt when dirty.
    void RunBodyOfPass(Rigidbody2D& rigidbody, int depth);
    // The pass over every listed body, in list order: depth 0 first.
    void RunBodyPass();
    // The pass over the lists from node onwards (node in list depth, or its sentinel).
    void RunBodyPassFrom(int depth, Rigidbody2DDepthNode* node);
    void RefreshBodyPassOrder();

    MemLabelId m_Label;
    int32_t m_Handle;
    b2World* m_World;
    b2Body* m_GroundBody;
    // Set when the world may have changed since CreateWorld (see HoldsUnusedWorld).
    mutable bool m_WorldUsed = false;
    uint32_t m_SolveCount = 0;
    bool m_SolvingStep = false;
    PhysicsContacts2D* m_Contacts;
    WorldContactListener2D* m_ContactListener;
    WorldContactFilter2D* m_ContactFilter;
    core::hash_set<ColliderPair, ColliderPairHash> m_IgnoredPairs;
    dynamic_array<Rigidbody2DMotionState*> m_InterpolationList;
    Rigidbody2DDepthNode m_DepthLists[kDepthListCount];
    // One past the deepest list a body ever joined: the body pass walks no further.
    int m_DepthListsUsed = 0;
    // The listed bodies in list order, taken again when the lists have changed since (each change
    // counts in m_DepthListsChanges): the pass reads an array instead of following each body's link.
    dynamic_array<Rigidbody2DPassEntry> m_BodyPassOrder;
    uint32_t m_DepthListsChanges = 0;
    uint32_t m_BodyPassOrderTaken = ~0u;
    // The change systems the body pass's transform writes leave unmarked (see RunBodyPass).
    uint64_t m_PassUnmarkedSystems = 0;
    Joint2DListNode m_BreakableJoints;
    Effector2DListNode m_Effectors;
    Physics2DPoseJobs m_PoseJobs;
    int m_ColliderShapes = 0;
    bool m_ShapeBoundReported = false;
    double m_SimulationTime;
    float m_StepTime;
    bool m_Simulating;
    bool m_OrderingDirty;
};

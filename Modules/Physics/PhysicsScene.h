// One kit scene with what the engine keeps per scene: its controller manager, broad-phase regions,
// the body lists the step writes back and interpolates, and the tables through which the kit's
// contact, trigger and joint-break reports become script messages after the write-back.
#pragma once

#include <cstdint>
#include <map>

#include "Platform/PhysicsKit/PxKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Collider;
class Rigidbody;
class MessageIdentifier;

// An intrusive list link; the list's head is a sentinel, its next the front and its prev the back.
template<class T>
struct PhysicsListNode
{
    PhysicsListNode* prev = nullptr;
    PhysicsListNode* next = nullptr;
    T* owner = nullptr;

    bool IsInList() const { return prev != nullptr; }
    void RemoveFromList()
    {
        if (!prev)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
};

template<class T>
struct PhysicsList
{
    PhysicsListNode<T> head;
    PhysicsList() { head.prev = head.next = &head; }
    PhysicsList(const PhysicsList&) = delete;
    PhysicsList& operator=(const PhysicsList&) = delete;
    bool empty() const { return head.next == &head; }
    void PushFront(PhysicsListNode<T>& node)
    {
        node.RemoveFromList();
        node.prev = &head;
        node.next = head.next;
        head.next->prev = &node;
        head.next = &node;
    }
    void PushBack(PhysicsListNode<T>& node)
    {
        node.RemoveFromList();
        node.next = &head;
        node.prev = head.prev;
        head.prev->next = &node;
        head.prev = &node;
    }
    void UnlinkAll()
    {
        while (!empty())
            head.next->RemoveFromList();
    }
    size_t size() const
    {
        size_t count = 0;
        for (const PhysicsListNode<T>* n = head.next; n != &head; n = n->next)
            ++count;
        return count;
    }
};

// The previous pose of a body that interpolates, owned by the body.
struct PhysicsInterpolationRecord
{
    PhysicsListNode<PhysicsInterpolationRecord> node;
    Vector3f previousPosition;
    Quaternionf previousRotation = Quaternionf(0, 0, 0, 1);
    Rigidbody* body = nullptr;
    // The previous pose is not valid for this frame (a teleport, or no step yet).
    bool reset = true;
};

struct TriggerPairKey
{
    physx::PxShape* trigger;
    physx::PxShape* other;
    bool operator<(const TriggerPairKey& o) const
    {
        return trigger != o.trigger ? trigger < o.trigger : other < o.other;
    }
    bool operator==(const TriggerPairKey& o) const { return trigger == o.trigger && other == o.other; }
};

struct TriggerPairEntry
{
    bool removed = false;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

struct TriggerPairRecord
{
    uint32_t status;
    Collider* trigger;
    Collider* other;
};

struct ContactPointRecord
{
    Collider* colliders[2];
    Vector3f point;
    Vector3f normal;
    float separation;
};

// A contact pair of the last step: the data of the collision messages. The side byte tells the
// receiver which object it is while the message is delivered.
struct ContactPairRecord
{
    uint32_t events = 0;
    uint8_t side = 0;
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f impulse;
    Vector3f relativeVelocity;
    dynamic_array<ContactPointRecord> contacts;

    ContactPairRecord() : contacts(kMemPhysics) {}
};

class PhysicsScene;

class SimulationCallbackReceiver : public physx::PxSimulationEventCallback
{
public:
    explicit SimulationCallbackReceiver(PhysicsScene& scene) : m_Scene(scene) {}
    void onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count) override;
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
        physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;
    void onAdvance(const physx::PxRigidBody* const*, const physx::PxTransform*, const physx::PxU32) override {}

private:
    PhysicsScene& m_Scene;
};

// The kit's filter shader of every physics scene.
physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData filterData0,
    physx::PxFilterObjectAttributes attributes1, physx::PxFilterData filterData1, physx::PxPairFlags& pairFlags,
    const void* constantBlock, physx::PxU32 constantBlockSize);

class PhysicsScene
{
public:
    static constexpr int kDepthBuckets = 64;
    // The most colliders without a body one game object has shapes for. Each is a static actor of its own at the
    // object's place, and the kit's broad phase keeps boxes at one spot in a chain that each new one walks, and
    // meets every pair of them at the first step: 10,000 load and step in about 3 s, 20,000 in 11 s, 50,000 in
    // about 110 s.
    static constexpr int kMaxStaticCollidersPerObject = 10000;
    typedef std::map<TriggerPairKey, TriggerPairEntry, std::less<TriggerPairKey>,
        stl_allocator<std::pair<const TriggerPairKey, TriggerPairEntry>, kMemPhysicsId>>
        TriggerTable;

    PhysicsScene(MemLabelId label, int32_t handle);
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    void Create();
    void Release();
    // No static and no dynamic actor; false without a kit scene.
    bool IsEmpty() const;

    int32_t GetHandle() const { return m_Handle; }
    physx::PxScene* GetKitScene() const { return m_KitScene; }
    physx::PxControllerManager* GetControllerManager() const { return m_ControllerManager; }
    physx::PxMaterial* GetSceneMaterial() const { return m_SceneMaterial; }
    const dynamic_array<physx::PxU32>& GetBroadPhaseRegions() const { return m_Regions; }

    // Puts the body at the front of the list of its transform's depth (63 for anything deeper).
    void SetBodyDepthBucket(Rigidbody& body);
    PhysicsList<Rigidbody>& GetActiveBodies(int depth) { return m_ActiveBodies[depth]; }
    PhysicsList<PhysicsInterpolationRecord>& GetInterpolationList() { return m_Interpolation; }
    // Schedules the copy of each interpolating body's pose into its record, when there are records.
    void StorePreviousPoses(JobFence& fence);

    void TrackTriggerStayForBody(Rigidbody& body);
    void TrackTriggerStayForCollider(Collider& collider);
    void RemoveTriggerPairsOfCollider(Collider& collider);
    void RemoveTriggerPairsOfBody(Rigidbody& body);
    // Turns the step's records into messages (after the write-back).
    void ProcessEvents();

    // The receiver's recording.
    void RecordTrigger(const TriggerPairRecord& record) { m_TriggerRecords.push_back(record); }
    ContactPairRecord& AddContactRecord();
    void RecordBrokenJoint(int32_t instanceID) { m_BrokenJoints.push_back(instanceID); }
    // Looks a removed pair up in both tables (entries marked removed count as absent), marks it
    // removed and queues it; false when it is in neither.
    bool TakeRemovedTriggerPair(const TriggerPairKey& key, Collider*& trigger, Collider*& other);

    // Counts one more collider without a body on the game object, or answers false when it holds
    // kMaxStaticCollidersPerObject; the count goes down as they go.
    bool AddStaticCollider(int32_t gameObjectID);
    void RemoveStaticCollider(int32_t gameObjectID);
    // True once until a collider without a body goes: a collider past the bound is reported then.
    bool TakeStaticBoundReport();

    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepLength() const { return m_LastStepLength; }
    void SetLastStep(double time, float length)
    {
        m_LastStepTime = time;
        m_LastStepLength = length;
    }
    bool IsInStep() const { return m_InStep; }
    void SetInStep(bool value) { m_InStep = value; }
    const TriggerTable& GetStayTable() const { return m_StayTable; }
    const TriggerTable& GetPlainTable() const { return m_PlainTable; }
    size_t GetContactRecordCount() const { return m_ContactRecords.size(); }

private:
    typedef core::hash_map<Collider*, dynamic_array<TriggerPairKey>> TriggerIndex;

    void ProcessTriggerEnterExit();
    void ProcessTriggerStay();
    void ProcessContacts();
    void ProcessJointBreaks(uint32_t previousRestrictions);
    void EraseRemoved(TriggerTable& table, dynamic_array<TriggerPairKey>& queue);
    bool MarkRemoved(TriggerTable& table, dynamic_array<TriggerPairKey>& queue, const TriggerPairKey& key);
    void InsertTriggerPair(TriggerTable& table, TriggerIndex& index, const TriggerPairKey& key, Collider* trigger,
        Collider* other);
    void RemovePairsIndexedUnder(Collider& collider, TriggerTable& table, dynamic_array<TriggerPairKey>& queue,
        TriggerIndex& index);
    bool WantsTriggerStay(Collider& trigger, Collider& other) const;
    void SendTriggerMessage(Collider& trigger, Collider& other, const MessageIdentifier& message);

    MemLabelId m_Label;
    int32_t m_Handle;
    physx::PxScene* m_KitScene;
    physx::PxControllerManager* m_ControllerManager;
    physx::PxMaterial* m_SceneMaterial;
    SimulationCallbackReceiver* m_Receiver;
    dynamic_array<TriggerPairRecord> m_TriggerRecords;
    dynamic_array<ContactPairRecord*> m_ContactRecords;
    dynamic_array<int32_t> m_BrokenJoints;
    TriggerTable m_StayTable;
    dynamic_array<TriggerPairKey> m_StayEraseQueue;
    TriggerIndex m_StayIndex;
    TriggerTable m_PlainTable;
    dynamic_array<TriggerPairKey> m_PlainEraseQueue;
    TriggerIndex m_PlainIndex;
    dynamic_array<physx::PxU32> m_Regions;
    PhysicsList<Rigidbody> m_ActiveBodies[kDepthBuckets];
    PhysicsList<PhysicsInterpolationRecord> m_Interpolation;
    core::hash_map<int32_t, int32_t> m_StaticColliders;  // per game object ID
    bool m_StaticBoundReported;
    double m_LastStepTime;
    float m_LastStepLength;
    bool m_InStep;
};

// The source path of the scene's log records and allocations.
extern const char* const kPhysicsSceneSource;

// A world's contact bookkeeping: the step number, and the touching collider pairs with their
// Box2D contacts, enter, stay and exit states. A pair record is also what a collision message
// carries to scripts (CreateCollision2D). The listener operations and the processing that sends
// the collision and trigger messages are filled in with the contact messages.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Contact;
class b2Fixture;
class Collider2D;
class PhysicsScene2D;
class Rigidbody2D;

enum ContactPairState2D : int32_t
{
    kContactPairEnter = 1,
    kContactPairExit = 2,
    kContactPairEnterExit = 3,
    kContactPairStay = 4,
};

// One Box2D contact of a pair. Points, normal and velocities are in world space; the normal
// points from the second collider towards the first.
struct PhysicsContactEntry2D
{
    bool enabled = false;
    b2Contact* contact = nullptr;
    b2Fixture* fixtures[2] = {nullptr, nullptr};
    int32_t childIndices[2] = {0, 0};
    uint32_t stepStamp = 0;
    int32_t pointCount = 0;
    Vector2f normal;
    Vector2f points[2];
    Vector2f relativeVelocities[2];
    float separations[2] = {0.0f, 0.0f};
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

// A touching pair of colliders: the first has the lower instance ID.
struct PhysicsContactPair2D
{
    enum
    {
        kMaxEntries = 32
    };

    PhysicsContactEntry2D entries[kMaxEntries];
    int32_t entryCount = 0;
    ContactPairState2D state = kContactPairEnter;
    int32_t liveContactCount = 0;
    Collider2D* colliders[2] = {nullptr, nullptr};
    Rigidbody2D* rigidbodies[2] = {nullptr, nullptr};
    // The collider whose side a collision message is being delivered to.
    Collider2D* receiver = nullptr;
    bool enabled = false;
    bool triggerPair = false;
    bool recheck = false;
    bool swapped = false;

    // Enter or Stay while enabled.
    bool IsTouching() const { return enabled && (state == kContactPairEnter || state == kContactPairStay); }
};

class PhysicsContacts2D
{
public:
    explicit PhysicsContacts2D(PhysicsScene2D& scene) : m_Scene(scene), m_StepCount(0), m_Pairs(kMemPhysics2D) {}

    void IncrementStep() { ++m_StepCount; }
    uint32_t GetStepCount() const { return m_StepCount; }
    PhysicsScene2D& GetScene() const { return m_Scene; }
    const dynamic_array<PhysicsContactPair2D*>& GetPairs() const { return m_Pairs; }

    // Marks the collider's pairs to be decided again by the next processing.
    void RecheckColliderContacts(Collider2D&) {}
    // Drops the collider's pairs without messages.
    void RemoveColliderContacts(Collider2D&) {}
    // Runs the pair states and messages: of every pair, or of one collider's pairs.
    void ProcessContacts(Collider2D* /*only*/, bool /*sendMessages*/) {}

private:
    PhysicsScene2D& m_Scene;
    uint32_t m_StepCount;
    dynamic_array<PhysicsContactPair2D*> m_Pairs;
};

// The collision data a collision message hands to scripts: a contact pair seen from its receiver
// (the receiver is always the "other" collider), first as native records in the managed field
// order, then copied into the managed Collision2D object and its ContactPoint2D array. In reuse
// mode one object and one array serve every message.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct PhysicsContactPair2D;

// The fields of a managed Collision2D before its two array references, in their order.
struct Collision2DData
{
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    Vector2f relativeVelocity;
    int32_t enabled;
    int32_t contactCount;
};

// A managed ContactPoint2D, field for field.
struct ContactPoint2DData
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation;
    float normalImpulse;
    float tangentImpulse;
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    int32_t enabled;
};
static_assert(sizeof(ContactPoint2DData) == 56, "a managed contact point is 56 bytes");

// Fills data from the pair as its receiver sees it and writes the first capacity contact points;
// returns the contact count (every point of every entry).
int BuildCollision2DData(const PhysicsContactPair2D& pair, Collision2DData& data, ContactPoint2DData* points,
    int capacity);

// The managed classes the objects are made of (the scripting bridge's common classes
// "LudexEngine.Collision2D" and "LudexEngine.ContactPoint2D"). The layouts are checked against
// the records above; false, with an error, when they differ. Null classes uninstall.
bool SetCollision2DScriptingClasses(ScriptingClassPtr collision2D, ScriptingClassPtr contactPoint2D);
// After a load of the assemblies: the classes come from the module's record at their first use.
void TakeCollision2DScriptingClassesFromRecord();
bool HasCollision2DScriptingClasses();

// The reused object and array of reuse mode, each held by a strong handle.
struct Collision2DCache
{
    static constexpr int32_t kMinimumReusedContacts = 128;

    ScriptingGCHandle collision;
    ScriptingGCHandle contacts;

    // Drops both objects (their handles become free).
    void Release();
};

// The managed Collision2D of a collision message; null (and an error once) while the classes
// are not installed.
ScriptingObjectPtr CreateCollision2DObject(const PhysicsContactPair2D& pair, Collision2DCache& cache, bool reuse);

// The managed Collision a collision message hands to scripts: a contact pair of the last step seen
// from its receiver (the record's side byte), with its contacts in a managed ContactPoint array.
// In reuse mode one object and one array, held by the scene registry's strong handles, serve
// every message.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct ContactPairRecord;

// A managed ContactPoint, field for field.
struct ContactPointData
{
    Vector3f point;
    Vector3f normal;
    int32_t thisCollider;
    int32_t otherCollider;
    float separation;
};
static_assert(sizeof(ContactPointData) == 36, "a managed contact point is 36 bytes");

// The reused array's first length: room for the usual contacts.
inline constexpr int32_t kMinimumReusedContacts = 64;

// The managed classes the objects are made of, checked against the layouts above; false, with an
// error, when they differ. Null classes uninstall.
bool SetCollisionScriptingClasses(ScriptingClassPtr collision, ScriptingClassPtr contactPoint);
// After a load of the assemblies: the classes come from the physics module's record at the first
// collision object.
void InstallCollisionScriptingClasses();

// Null (and an error once) while the classes are not installed.
ScriptingObjectPtr CreateCollisionObject(const ContactPairRecord& record, bool reuse);

/*
 * Turns a contact pair record into the managed collision object by writing raw values and
 * references at field offsets looked up from the managed class. The classes and offsets sit in one
 * file-wide record, which SetCollisionScriptingClasses fills only after the layout has passed its
 * checks. InstallCollisionScriptingClasses merely empties that record and sets a flag, and the
 * next CreateCollisionObject does the lookup. An array and an object are then obtained, fresh or
 * from the scene registry's handles, the contacts are filled in from the receiver's side, and the
 * object's fields are written last.
 */
#include "Modules/Physics/CollisionObjects.h"

#include <cstddef>
#include <cstring>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedFieldLayout.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "artifacts/iOS/codegenerator/PhysicsScriptingClasses.h"

namespace
{
    // Impulse, relative velocity, body, collider, contact count, reused array, fresh array.
    const size_t kCollisionFieldCount = 7;

    // Either wholly empty or wholly checked: a null collision class is the mark for "not
    // installed".
    struct CollisionClasses
    {
        ScriptingClassPtr collision = nullptr;
        ScriptingClassPtr contactPoint = nullptr;
        // Indexed in the order of the list above: 0 is the impulse, 4 the contact count, 5 the
        // reused array and 6 the fresh one.
        int32_t offsets[kCollisionFieldCount] = {};
    };
    CollisionClasses g_Classes;

    int32_t InstanceIDOf(const Object* object)
    {
        return object ? object->GetInstanceID() : 0;
    }

    // FillContacts writes native structs straight into the managed array's memory, so value type,
    // size, field count and every offset must agree. With a 12-byte vector the offsets are 0, 12,
    // 24, 28 and 32, which makes 36 bytes in all.
    bool ContactLayoutMatches(ScriptingClassPtr contactPoint)
    {
        static const size_t kOffsets[] = {offsetof(ContactPointData, point), offsetof(ContactPointData, normal),
            offsetof(ContactPointData, thisCollider), offsetof(ContactPointData, otherCollider),
            offsetof(ContactPointData, separation)};
        const size_t count = sizeof(kOffsets) / sizeof(kOffsets[0]);
        dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
        GetInstanceFields(contactPoint, fields);
        return ScriptingApi::ClassIsValueType(contactPoint) &&
            ScriptingApi::ClassValueSize(contactPoint) == int32_t(sizeof(ContactPointData)) && fields.size() == count &&
            FieldsLieAt(fields, kOffsets, count);
    }

    ScriptingArrayPtr NewContactArray(intptr_t length)
    {
        return ScriptingApi::NewArray(g_Classes.contactPoint, int32_t(sizeof(ContactPointData)), length);
    }

    // The contacts as the receiver sees them: on the second side the normal turns round and the
    // two colliders swap.
    void FillContacts(ScriptingArrayPtr array, const ContactPairRecord& record)
    {
        // The array must hold at least as many elements as the record has contacts; nothing here
        // checks it.
        auto* points = static_cast<ContactPointData*>(ScriptingArrayElementPtr(array, sizeof(ContactPointData), 0));
        const bool second = record.side != 0;
        // Side 0 reads its own collider from index 0 and the other from 1; side 1 reads them from
        // 1 and 0.
        const int self = second ? 1 : 0;
        for (size_t i = 0; i < record.contacts.size(); ++i)
        {
            const ContactPointRecord& contact = record.contacts[i];
            ContactPointData& out = points[i];
            out.point = contact.point;
            out.normal = second ? -contact.normal : contact.normal;
            out.thisCollider = InstanceIDOf(contact.colliders[self]);
            out.otherCollider = InstanceIDOf(contact.colliders[1 - self]);
            out.separation = contact.separation;
        }
    }

    // Writes all seven fields on every call, so a reused object keeps nothing of the message
    // before. Callers pass one of the two arrays and null for the other.
    void WriteCollision(ScriptingObjectPtr object, const ContactPairRecord& record, ScriptingArrayPtr reused,
        ScriptingArrayPtr fresh)
    {
        // The other side of the pair; its velocity relative to the receiver.
        const int other = record.side != 0 ? 0 : 1;
        // A recorded (0, -3, 0) reaches side 0 as (0, 3, 0) and side 1 unchanged.
        const Vector3f relative = record.side != 0 ? record.relativeVelocity : -record.relativeVelocity;
        const int32_t count = int32_t(record.contacts.size());
        char* base = reinterpret_cast<char*>(object);
        std::memcpy(base + g_Classes.offsets[0], &record.impulse, sizeof(Vector3f));
        std::memcpy(base + g_Classes.offsets[1], &relative, sizeof(Vector3f));
        ScriptingApi::StoreReference(base + g_Classes.offsets[2],
            record.bodies[other] ? Scripting::GetManagedWrapper(record.bodies[other]) : nullptr);
        ScriptingApi::StoreReference(base + g_Classes.offsets[3],
            record.colliders[other] ? Scripting::GetManagedWrapper(record.colliders[other]) : nullptr);
        // Tells how many array entries belong to this message: a reused array may be longer, and
        // its tail still holds older contacts.
        std::memcpy(base + g_Classes.offsets[4], &count, sizeof(count));
        ScriptingApi::StoreReference(base + g_Classes.offsets[5], reused);
        ScriptingApi::StoreReference(base + g_Classes.offsets[6], fresh);
    }
}

namespace
{
    // Set by each load of the assemblies: the first collision object takes its classes from the
    // module's record, which is built (and reports what is missing) on that first use.
    bool g_ClassesFromRecordPending = false;

    void TakePendingClassesFromRecord()
    {
        if (!g_ClassesFromRecordPending)
            return;
        // Cleared before the lookup, so a missing assembly or a wrong layout is not tried again
        // for each message, only after the next install.
        g_ClassesFromRecordPending = false;
        if (!GetScriptingManager().IsAssemblyLoaded("LudexEngine.PhysicsModule.dll"))
            return;
        const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
        SetCollisionScriptingClasses(classes.collision, classes.contactPoint);
    }
}

bool SetCollisionScriptingClasses(ScriptingClassPtr collision, ScriptingClassPtr contactPoint)
{
    g_ClassesFromRecordPending = false;
    // Starting from empty means that every early return below leaves the classes uninstalled.
    g_Classes = CollisionClasses();
    // Two nulls are a valid uninstall and give true; a single null gives false without a log line.
    if (!collision || !contactPoint)
        return collision == nullptr && contactPoint == nullptr;
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    GetInstanceFields(collision, fields);
    // The count is tested before fields 5 and 6 are indexed, so a class with fewer fields fails
    // here and is not read past its end.
    const bool matches = ContactLayoutMatches(contactPoint) && fields.size() == kCollisionFieldCount &&
        FieldIsArrayOf(fields[5], contactPoint) && FieldIsArrayOf(fields[6], contactPoint);
    if (!matches)
    {
        LUDEX_LOG_ERROR("The managed classes '%s' and '%s' do not have the layout of the collision data.",
            ScriptingApi::ClassName(collision), ScriptingApi::ClassName(contactPoint));
        return false;
    }
    g_Classes.collision = collision;
    g_Classes.contactPoint = contactPoint;
    for (size_t i = 0; i < kCollisionFieldCount; ++i)
        g_Classes.offsets[i] = ScriptingApi::FieldOffset(fields[i]);
    return true;
}

void InstallCollisionScriptingClasses()
{
    g_Classes = CollisionClasses();
    g_ClassesFromRecordPending = true;
}

ScriptingObjectPtr CreateCollisionObject(const ContactPairRecord& record, bool reuse)
{
    TakePendingClassesFromRecord();
    if (!g_Classes.collision)
    {
        LogMessageOnce("Collision messages need the managed classes Collision and ContactPoint.", kLogModeError);
        return nullptr;
    }
    const int32_t count = int32_t(record.contacts.size());
    if (!reuse)
    {
        ScriptingArrayPtr contacts = NewContactArray(count);
        ScriptingObjectPtr object = ScriptingApi::NewObject(g_Classes.collision);
        // Both allocations are checked before anything is written, so no half-filled object is
        // handed out.
        if (!contacts || !object)
            return nullptr;
        FillContacts(contacts, record);
        WriteCollision(object, record, nullptr, contacts);
        return object;
    }

    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    ScriptingArrayPtr contacts = registry.cachedContacts.HasTarget()
        ? static_cast<ScriptingArrayPtr>(registry.cachedContacts.Resolve())
        : nullptr;
    if (!contacts || ScriptingApi::ArrayLength(contacts) < count)
    {
        // The first array gets at least the minimum: 5 contacts give length 64, 100 give 100. A
        // replacement for one that is too short gets exactly the count, so 80 contacts after a
        // length of 64 give 80.
        const intptr_t length = contacts ? count : (count > kMinimumReusedContacts ? count : kMinimumReusedContacts);
        if (registry.cachedContacts.HasTarget())
            registry.cachedContacts.Release();
        contacts = NewContactArray(length);
        if (!contacts)
            return nullptr;
        registry.cachedContacts.AcquireStrong(contacts);
    }
    ScriptingObjectPtr object = registry.cachedCollision.HasTarget() ? registry.cachedCollision.Resolve() : nullptr;
    if (!object)
    {
        object = ScriptingApi::NewObject(g_Classes.collision);
        if (!object)
            return nullptr;
        registry.cachedCollision.AcquireStrong(object);
    }
    FillContacts(contacts, record);
    // Overwrites what the previous message left in the same object, so a script that kept a
    // reference to it now sees this message's values.
    WriteCollision(object, record, contacts, nullptr);
    return object;
}

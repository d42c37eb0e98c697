/*
 * Turns a contact pair into a managed Collision2D with its array of contact points.
 * BuildCollision2DData flattens the pair into native records whose bytes go straight into managed
 * memory, which works only because SetCollision2DScriptingClasses compares the field layouts
 * before it installs the classes in g_Classes. An assembly load merely marks the classes as
 * pending; the next creation or availability query looks them up. Creation counts the points
 * first, then gets an array that is long enough, and fills it in a second pass.
 */
#include "Modules/Physics2D/Collision2DObjects.h"

#include <cstddef>
#include <cstring>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedFieldLayout.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "artifacts/iOS/codegenerator/Physics2DScriptingClasses.h"

namespace
{
    // Stays null and zero until a layout check succeeds, so a non-null collision class means that
    // the offsets and the element size are usable too.
    struct Collision2DClasses
    {
        ScriptingClassPtr collision = nullptr;
        ScriptingClassPtr contactPoint = nullptr;
        int32_t dataOffset = 0;
        int32_t reusedContactsOffset = 0;
        int32_t contactsOffset = 0;
        int32_t contactPointSize = 0;
    };
    Collision2DClasses g_Classes;

    int32_t InstanceIDOf(const Object* object)
    {
        return object ? object->GetInstanceID() : 0;
    }

    // Writes the data and the contact points into a managed array of at least count elements.
    void FillContactArray(ScriptingArrayPtr array, const PhysicsContactPair2D& pair, Collision2DData& data)
    {
        const int32_t size = g_Classes.contactPointSize;
        // The whole array length is the capacity. A reused array can be longer than the contact
        // count, and the elements past the count keep what an earlier message left there, so
        // readers have to go by contactCount.
        const intptr_t length = ScriptingApi::ArrayLength(array);
        auto* points = static_cast<ContactPoint2DData*>(ScriptingArrayElementPtr(array, size, 0));
        BuildCollision2DData(pair, data, points, int(length));
    }

    // Either array may be null: a fresh object gets only contacts, a reused one only reused
    // contacts. Both fields are written each time. The record holds just IDs and numbers and can
    // be copied as bytes, while the references go through the scripting API.
    void WriteCollision(ScriptingObjectPtr object, const Collision2DData& data, ScriptingArrayPtr reused,
        ScriptingArrayPtr contacts)
    {
        char* base = reinterpret_cast<char*>(object);
        std::memcpy(base + g_Classes.dataOffset, &data, sizeof(data));
        ScriptingApi::StoreReference(base + g_Classes.reusedContactsOffset, reused);
        ScriptingApi::StoreReference(base + g_Classes.contactsOffset, contacts);
    }

    ScriptingArrayPtr NewContactArray(intptr_t length)
    {
        return ScriptingApi::NewArray(g_Classes.contactPoint, g_Classes.contactPointSize, length);
    }
}

int BuildCollision2DData(const PhysicsContactPair2D& pair, Collision2DData& data, ContactPoint2DData* points,
    int capacity)
{
    // Unswapped the receiver is the first collider; the other-collider field always holds it.
    const bool swapped = pair.receiver == pair.colliders[1];
    const int self = swapped ? 1 : 0;
    const int incoming = 1 - self;
    // With the receiver in colliders[1], self is 1, incoming is 0 and an entry normal of (0, 1) is
    // reported as (0, -1). Velocities flip in the same way; separations and impulses keep their
    // sign.
    const float sign = swapped ? -1.0f : 1.0f;
    data.collider = InstanceIDOf(pair.colliders[incoming]);
    data.otherCollider = InstanceIDOf(pair.colliders[self]);
    data.rigidbody = InstanceIDOf(pair.rigidbodies[incoming]);
    data.otherRigidbody = InstanceIDOf(pair.rigidbodies[self]);
    data.enabled = pair.enabled ? 1 : 0;
    const int entryCount = pair.entryCount < 0
        ? 0
        : (pair.entryCount > PhysicsContactPair2D::kMaxEntries
                  ? int(PhysicsContactPair2D::kMaxEntries)
                  : pair.entryCount);
    // One velocity stands for the whole pair, that of the first entry's first point; the
    // individual velocities are in the contact points.
    data.relativeVelocity = entryCount > 0 ? pair.entries[0].relativeVelocities[0] * sign : Vector2f(0.0f, 0.0f);

    int count = 0;
    for (int e = 0; e < entryCount; ++e)
    {
        const PhysicsContactEntry2D& entry = pair.entries[e];
        const int pointCount = entry.pointCount < 0 ? 0 : (entry.pointCount > 2 ? 2 : entry.pointCount);
        for (int i = 0; i < pointCount; ++i, ++count)
        {
            // Counting goes on past the capacity, so a call with null points and capacity 0
            // measures the array needed: two entries of two points return 4 and write no point.
            if (count >= capacity)
                continue;
            ContactPoint2DData& point = points[count];
            point.point = entry.points[i];
            point.normal = entry.normal * sign;
            point.relativeVelocity = entry.relativeVelocities[i] * sign;
            point.separation = entry.separations[i];
            point.normalImpulse = entry.normalImpulses[i];
            point.tangentImpulse = entry.tangentImpulses[i];
            point.collider = data.collider;
            point.otherCollider = data.otherCollider;
            point.rigidbody = data.rigidbody;
            point.otherRigidbody = data.otherRigidbody;
            point.enabled = data.enabled;
        }
    }
    data.contactCount = count;
    return count;
}

namespace
{
    // Set by each load of the assemblies: the first use takes the classes from the module's record,
    // which is built (and reports what is missing) then.
    bool g_ClassesFromRecordPending = false;

    void TakePendingClassesFromRecord()
    {
        if (!g_ClassesFromRecordPending)
            return;
        // Cleared before the lookup, so an attempt that finds no assembly or a wrong layout is not
        // repeated for each message; the next assembly load arms it again.
        g_ClassesFromRecordPending = false;
        if (!GetScriptingManager().IsAssemblyLoaded("LudexEngine.Physics2DModule.dll"))
            return;
        const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
        SetCollision2DScriptingClasses(classes.collision2D, classes.contactPoint2D);
    }
}

void TakeCollision2DScriptingClassesFromRecord()
{
    // Classes taken before the load are dropped at once, so no object can be created from them
    // while the lookup is pending.
    g_Classes = Collision2DClasses();
    g_ClassesFromRecordPending = true;
}

bool SetCollision2DScriptingClasses(ScriptingClassPtr collision2D, ScriptingClassPtr contactPoint2D)
{
    // An explicit call cancels a pending lookup, which would otherwise replace these classes at
    // their first use.
    g_ClassesFromRecordPending = false;
    g_Classes = Collision2DClasses();
    // Two nulls count as a successful uninstall. A single null also leaves nothing installed, but
    // returns false without logging.
    if (!collision2D || !contactPoint2D)
        return collision2D == nullptr && contactPoint2D == nullptr;

    // Both tables follow the field order of the records. A field added to a record and its managed
    // class needs its offset here too, or the count comparison below rejects the classes.
    static const size_t kCollisionOffsets[] = {offsetof(Collision2DData, collider),
        offsetof(Collision2DData, otherCollider), offsetof(Collision2DData, rigidbody),
        offsetof(Collision2DData, otherRigidbody), offsetof(Collision2DData, relativeVelocity),
        offsetof(Collision2DData, enabled), offsetof(Collision2DData, contactCount)};
    static const size_t kContactOffsets[] = {offsetof(ContactPoint2DData, point), offsetof(ContactPoint2DData, normal),
        offsetof(ContactPoint2DData, relativeVelocity), offsetof(ContactPoint2DData, separation),
        offsetof(ContactPoint2DData, normalImpulse), offsetof(ContactPoint2DData, tangentImpulse),
        offsetof(ContactPoint2DData, collider), offsetof(ContactPoint2DData, otherCollider),
        offsetof(ContactPoint2DData, rigidbody), offsetof(ContactPoint2DData, otherRigidbody),
        offsetof(ContactPoint2DData, enabled)};
    const size_t collisionFields = sizeof(kCollisionOffsets) / sizeof(kCollisionOffsets[0]);
    const size_t contactFields = sizeof(kContactOffsets) / sizeof(kContactOffsets[0]);

    dynamic_array<ScriptingFieldPtr> collision(kMemTempAlloc);
    dynamic_array<ScriptingFieldPtr> contact(kMemTempAlloc);
    GetInstanceFields(collision2D, collision);
    GetInstanceFields(contactPoint2D, contact);
    // The size tests must come before the array tests, which index collision past the data fields:
    // with 7 data fields there must be 9 in all, and fields 7 and 8 are the contact arrays. The
    // value size has to match because FillContactArray addresses the elements as
    // ContactPoint2DData.
    const bool matches = ScriptingApi::ClassIsValueType(contactPoint2D) &&
        ScriptingApi::ClassValueSize(contactPoint2D) == int32_t(sizeof(ContactPoint2DData)) &&
        contact.size() == contactFields && FieldsLieAt(contact, kContactOffsets, contactFields) &&
        collision.size() == collisionFields + 2 && FieldsLieAt(collision, kCollisionOffsets, collisionFields) &&
        FieldIsArrayOf(collision[collisionFields], contactPoint2D) &&
        FieldIsArrayOf(collision[collisionFields + 1], contactPoint2D);
    if (!matches)
    {
        LUDEX_LOG_ERROR("The managed classes '%s' and '%s' do not have the layout of the 2D collision data.",
            ScriptingApi::ClassName(collision2D), ScriptingApi::ClassName(contactPoint2D));
        return false;
    }
    g_Classes.collision = collision2D;
    g_Classes.contactPoint = contactPoint2D;
    // The data record begins at the first managed field, so a single copy to this offset covers
    // all seven.
    g_Classes.dataOffset = ScriptingApi::FieldOffset(collision[0]);
    g_Classes.reusedContactsOffset = ScriptingApi::FieldOffset(collision[collisionFields]);
    g_Classes.contactsOffset = ScriptingApi::FieldOffset(collision[collisionFields + 1]);
    g_Classes.contactPointSize = int32_t(sizeof(ContactPoint2DData));
    return true;
}

bool HasCollision2DScriptingClasses()
{
    TakePendingClassesFromRecord();
    return g_Classes.collision != nullptr;
}

void Collision2DCache::Release()
{
    if (collision.HasTarget())
        collision.Release();
    if (contacts.HasTarget())
        contacts.Release();
}

// Without reuse each call makes a new object and an array of exactly the contact count. With reuse
// the cached pair is overwritten, so a script that kept the object from an earlier message sees it
// change.
ScriptingObjectPtr CreateCollision2DObject(const PhysicsContactPair2D& pair, Collision2DCache& cache, bool reuse)
{
    TakePendingClassesFromRecord();
    if (!g_Classes.collision)
    {
        LogMessageOnce("2D collision messages need the managed classes Collision2D and ContactPoint2D.", kLogModeError);
        return nullptr;
    }
    Collision2DData data;
    const int count = BuildCollision2DData(pair, data, nullptr, 0);
    if (!reuse)
    {
        ScriptingArrayPtr contacts = NewContactArray(count);
        ScriptingObjectPtr object = ScriptingApi::NewObject(g_Classes.collision);
        if (!contacts || !object)
            return nullptr;
        FillContactArray(contacts, pair, data);
        WriteCollision(object, data, nullptr, contacts);
        return object;
    }

    ScriptingArrayPtr contacts = cache.contacts.HasTarget()
        ? static_cast<ScriptingArrayPtr>(cache.contacts.Resolve())
        : nullptr;
    // A cached array stays while it is long enough: 3 contacts at first make an array of 128, 200
    // contacts later replace it with one of 200, and a message with 5 after that still uses the
    // 200.
    if (!contacts || ScriptingApi::ArrayLength(contacts) < count)
    {
        // The first array has room for the usual contacts; a longer one is made to measure.
        const intptr_t length = contacts
            ? count
            : (count > Collision2DCache::kMinimumReusedContacts ? count : Collision2DCache::kMinimumReusedContacts);
        // Released before the allocation, so if that fails the cache holds no array and the next
        // call starts afresh.
        if (cache.contacts.HasTarget())
            cache.contacts.Release();
        contacts = NewContactArray(length);
        if (!contacts)
            return nullptr;
        cache.contacts.AcquireStrong(contacts);
    }
    ScriptingObjectPtr object = cache.collision.HasTarget() ? cache.collision.Resolve() : nullptr;
    if (!object)
    {
        object = ScriptingApi::NewObject(g_Classes.collision);
        if (!object)
            return nullptr;
        cache.collision.AcquireStrong(object);
    }
    FillContactArray(contacts, pair, data);
    WriteCollision(object, data, contacts, nullptr);
    return object;
}

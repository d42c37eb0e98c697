// The 3D physics scripting API and its declarations.
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"

#include <cstddef>
#include <cstring>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"
#include "Runtime/Camera/IRaycast.h"

using namespace ostrel;

namespace LudexEngine::PhysicsModule
{
    using LudexEngine::Object;

    // The engine fills this struct through a pointer, in place, so a field added or resized on one
    // side must be changed on the other too.
    static_assert(sizeof(RaycastHit) == sizeof(::RaycastHit), "the hit's layout is the native one");
    // Equal sizes alone would not notice two fields trading places, so the offsets of the distance
    // and the collider are pinned as well.
    static_assert(offsetof(RaycastHit, m_Distance) == offsetof(::RaycastHit, distance));
    static_assert(offsetof(RaycastHit, m_Collider) == offsetof(::RaycastHit, collider));

    namespace
    {
        using ColliderArray = Array<Ref<Collider>>;

        // A direction no longer than the smallest positive float casts no ray: the query answers at
        // once without asking the scene.
        bool CastsARay(Vector3 direction)
        {
            // Written as a greater-than test so that a NaN length also answers false, since any
            // ordered comparison with NaN is false.
            return direction.get_magnitude() > 1.401298e-45f;
        }

        // These stubs are the file's way into the engine: each ties a short local name to a
        // managed class and one of its internal calls. The calls ending in _Injected exchange
        // vectors, quaternions, rays and scenes by address; the others deal in plain numbers and
        // flags.
        LUDEX_ICALL_STUB(s_BodyGetVelocity, LudexEngine_Rigidbody, get_velocity_Injected)
        LUDEX_ICALL_STUB(s_BodySetVelocity, LudexEngine_Rigidbody, set_velocity_Injected)
        LUDEX_ICALL_STUB(s_BodyGetAngularVelocity, LudexEngine_Rigidbody, get_angularVelocity_Injected)
        LUDEX_ICALL_STUB(s_BodySetAngularVelocity, LudexEngine_Rigidbody, set_angularVelocity_Injected)
        LUDEX_ICALL_STUB(s_BodySetUseGravity, LudexEngine_Rigidbody, set_useGravity)
        LUDEX_ICALL_STUB(s_BodySetIsKinematic, LudexEngine_Rigidbody, set_isKinematic)
        LUDEX_ICALL_STUB(s_BodyGetPosition, LudexEngine_Rigidbody, get_position_Injected)
        LUDEX_ICALL_STUB(s_BodySetPosition, LudexEngine_Rigidbody, set_position_Injected)
        LUDEX_ICALL_STUB(s_BodyGetRotation, LudexEngine_Rigidbody, get_rotation_Injected)
        LUDEX_ICALL_STUB(s_BodySetRotation, LudexEngine_Rigidbody, set_rotation_Injected)
        LUDEX_ICALL_STUB(s_BodyMovePosition, LudexEngine_Rigidbody, MovePosition_Injected)
        LUDEX_ICALL_STUB(s_BodyMoveRotation, LudexEngine_Rigidbody, MoveRotation_Injected)
        LUDEX_ICALL_STUB(s_BodyAddForce, LudexEngine_Rigidbody, AddForce_Injected)

        LUDEX_ICALL_STUB(s_ColliderGetEnabled, LudexEngine_Collider, get_enabled)
        LUDEX_ICALL_STUB(s_ColliderSetEnabled, LudexEngine_Collider, set_enabled)
        LUDEX_ICALL_STUB(s_ColliderSetIsTrigger, LudexEngine_Collider, set_isTrigger)

        LUDEX_ICALL_STUB(s_ControllerMove, LudexEngine_CharacterController, Move_Injected)
        LUDEX_ICALL_STUB(s_ControllerGetVelocity, LudexEngine_CharacterController, get_velocity_Injected)
        LUDEX_ICALL_STUB(s_ControllerGetCollisionFlags, LudexEngine_CharacterController, get_collisionFlags)

        LUDEX_ICALL_STUB(s_BoxGetCenter, LudexEngine_BoxCollider, get_center_Injected)
        LUDEX_ICALL_STUB(s_BoxSetCenter, LudexEngine_BoxCollider, set_center_Injected)
        LUDEX_ICALL_STUB(s_BoxSetSize, LudexEngine_BoxCollider, set_size_Injected)

        LUDEX_ICALL_STUB(s_RaycastTest, LudexEngine_PhysicsScene, Internal_RaycastTest_Injected)
        LUDEX_ICALL_STUB(s_Raycast, LudexEngine_PhysicsScene, Internal_Raycast_Injected)
        LUDEX_ICALL_STUB(s_RaycastNonAlloc, LudexEngine_PhysicsScene, Internal_RaycastNonAlloc_Injected)
        LUDEX_ICALL_STUB(s_DefaultPhysicsScene, LudexEngine_Physics, get_defaultPhysicsScene_Injected)
        LUDEX_ICALL_STUB(s_RaycastAll, LudexEngine_Physics, Internal_RaycastAll_Injected)
        LUDEX_ICALL_STUB(s_OverlapSphere, LudexEngine_Physics, OverlapSphere_Internal_Injected)

        // The direction over its own length: a short direction that casts a ray stays a unit one (the
        // ray's own normalising would zero anything shorter than its threshold).
        Ray MakeRay(Vector3 origin, Vector3 direction)
        {
            // Callers must have passed CastsARay first, because a zero length would divide by zero
            // here. For a direction of (0, 3, 4) the length is 5 and the ray gets (0, 0.6, 0.8).
            const float length = direction.get_magnitude();
            Ray ray;
            // The constructor may normalise again, but it now receives a vector that is already of
            // unit length, so its threshold is not met.
            ray._ctor(origin, Vector3{direction.x / length, direction.y / length, direction.z / length});
            return ray;
        }
    }

    // The hit carries an instance ID and no reference, so each call looks the object up again. The
    // result is null when the ID finds nothing or finds an object that is not a collider; callers
    // should keep the result rather than ask repeatedly.
    Collider* RaycastHit::get_collider()
    {
        return As<Collider>(Object::FindObjectFromInstanceID(m_Collider));
    }

    // Resolved from its ID at each call, in the same way as a hit's collider, so it can turn null
    // while the contact record itself stays unchanged.
    Collider* ContactPoint::get_thisCollider()
    {
        return As<Collider>(Object::FindObjectFromInstanceID(m_ThisColliderInstanceID));
    }

    // The other side of the pair has its own ID and its own lookup; one of the two can be null
    // while the other is found.
    Collider* ContactPoint::get_otherCollider()
    {
        return As<Collider>(Object::FindObjectFromInstanceID(m_OtherColliderInstanceID));
    }

    // Reads a single contact without making an array, which is what sets it apart from
    // get_contacts. The legacy array wins when there is one; otherwise the reused buffer is read
    // directly.
    ContactPoint Collision::GetContact(int32_t index)
    {
        Array<ContactPoint>* contacts = m_LegacyContacts.Get() != nullptr
            ? m_LegacyContacts.Get()
            : m_ReusedContacts.Get();
        // The count is checked as well as the array's length, because the reused buffer can be
        // longer than its valid part. With 3 contacts in a buffer of 128, index 3 is refused
        // although the buffer has such an element. A missing array raises the same exception as a
        // bad index.
        if (index < 0 || index >= m_ContactCount || contacts == nullptr || index >= contacts->Length())
            ThrowNew("System", "ArgumentOutOfRangeException",
                "Cannot get contact at index. There are no contacts at this index.");
        // Returned by value, so changing the result does not change the stored contact.
        return contacts->Data()[index];
    }

    // Hands back the legacy array itself if there is one, otherwise a new copy of the valid
    // contacts. The copy is not stored: two calls give two arrays, and changes made to one do not
    // show in the next. Code that loops over contacts should fetch the array once or use
    // GetContact.
    Array<ContactPoint>* Collision::get_contacts()
    {
        if (m_LegacyContacts.Get() != nullptr)
            return m_LegacyContacts;
        const int32_t count = m_ContactCount;
        // Sized by the contact count, not by the buffer, so the caller can trust its length. With
        // no contacts the result is an empty array and not null.
        Array<ContactPoint>* contacts = Array<ContactPoint>::New(count);
        if (count > 0)
        {
            // The buffer is looked at only when there is something to copy, so a collision with no
            // contacts may have a null buffer.
            Array<ContactPoint>* buffer = m_ReusedContacts;
            if (buffer == nullptr)
                ostrel_aot_throw_null_reference();
            // Without this check the copy below would read past the end of the buffer. A count of
            // 5 with a buffer of 4 raises here.
            if (buffer->Length() < count)
                ThrowNew("System", "ArgumentException",
                    "Destination array was not long enough. Check destIndex and length, and the array's lower bounds.");
            // A raw byte copy is enough because the contact's fields are vectors, numbers and
            // instance IDs, with no object references. A reference field added to the struct would
            // call for another way of copying.
            std::memcpy(contacts->Data(), buffer->Data(), size_t(count) * sizeof(ContactPoint));
        }
        return contacts;
    }

    // Serves comparison with any boxed object. The exact class is compared before unboxing, since
    // unboxing another type as a scene would misread its bytes; null and other types give false,
    // not an exception.
    bool PhysicsScene::EqualsImpl(System::Object* other) const
    {
        if (other == nullptr || other->klass != ostrel::ClassOf<PhysicsScene>())
            return false;
        // The typed overload makes the actual comparison, so both forms of equality agree.
        return Equals(ostrel::Unbox<PhysicsScene>(other));
    }
    // Puts the handle in parentheses: a scene with handle 3 prints as "(3)".
    System::String* PhysicsScene::ToStringImpl() const
    {
        // The formatter takes its arguments as an array of objects, so the integer handle has to
        // be boxed to go in.
        Array<Ref<System::Object>>* arguments = Array<Ref<System::Object>>::New(1);
        (*arguments)[0] = ostrel::Box(m_Handle);
        return StringFormatter::Format(NewString("({0})"), arguments);
    }

    // The yes-or-no form: it reports whether something was hit and gives no details. The other two
    // overloads follow the same steps of checking the direction, building the unit ray and asking
    // the engine.
    bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        if (!CastsARay(direction))
            return false;
        Ray ray = MakeRay(origin, direction);
        // The ray is a local passed by address, so the pointer is good for the length of this call
        // only. The enum crosses as a plain 32-bit integer.
        return s_RaycastTest(this, &ray, maxDistance, layerMask, int32_t(queryTriggerInteraction));
    }

    // Gives the details of one hit through hitInfo, which is meaningful when the result is true.
    bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
        int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        // Cleared before the direction check, so that a reused variable does not keep an earlier
        // hit when the method returns early.
        hitInfo = RaycastHit{};
        if (!CastsARay(direction))
            return false;
        Ray ray = MakeRay(origin, direction);
        // The engine writes straight into the caller's struct, which is why the layout checks at
        // the top of the file matter here.
        return s_Raycast(this, &ray, maxDistance, &hitInfo, layerMask, int32_t(queryTriggerInteraction));
    }

    // Fills the caller's array and returns the number of hits, so a repeated query makes no new
    // array here. Only the entries below the returned count belong to this query.
    int32_t PhysicsScene::Raycast(Vector3 origin, Vector3 direction, Array<RaycastHit>* raycastHits, float maxDistance,
        int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        // The array is left as it was, so entries from an earlier query remain; the count of 0 is
        // what tells the caller to ignore them.
        if (!CastsARay(direction))
            return 0;
        Ray ray = MakeRay(origin, direction);
        return s_RaycastNonAlloc(this, &ray, raycastHits, maxDistance, layerMask, int32_t(queryTriggerInteraction));
    }

    // Asks the engine at each call instead of keeping the scene, so the static queries below
    // follow whatever the engine names as default at that moment.
    PhysicsScene Physics::get_defaultPhysicsScene()
    {
        PhysicsScene scene{};
        // The struct comes back through a pointer; it is zeroed first so that it has a defined
        // handle before the engine writes to it.
        s_DefaultPhysicsScene(&scene);
        return scene;
    }

    // The static queries add nothing but the choice of scene: the direction check and the ray are
    // made in the PhysicsScene overload.
    bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        // The scene is a temporary whose address goes to the engine as this. It lives until the
        // end of the full expression, which covers the call.
        return get_defaultPhysicsScene().Raycast(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
    }
    // Clearing hitInfo is also left to the scene's overload, so a direction too short to cast
    // leaves a zeroed hit here too.
    bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        return get_defaultPhysicsScene().Raycast(origin, direction, hitInfo, maxDistance, layerMask,
            queryTriggerInteraction);
    }
    // Takes the ray apart and uses the origin and direction form. The direction is then checked
    // and scaled again, so a default-made ray with a zero direction simply reports no hit.
    bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        return Raycast(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
    }
    // Follows the same path as the ray form above, with the hit details passed through by
    // reference.
    bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        return Raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
    }
    // Collects the hits in a new array made by the engine. Unlike the other casts it calls the
    // engine itself, so it has to repeat the direction check and the ray building that
    // PhysicsScene does for them.
    Array<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        // A named local, because the engine call below needs the scene's address.
        PhysicsScene scene = get_defaultPhysicsScene();
        // An empty array rather than null, so callers can read the length without a null check.
        if (!CastsARay(direction))
            return Array<RaycastHit>::New(0);
        Ray ray = MakeRay(origin, direction);
        return s_RaycastAll(&scene, &ray, maxDistance, layerMask, int32_t(queryTriggerInteraction));
    }
    // Unpacks the ray for the form above, which also covers a ray with a zero direction by
    // returning an empty array.
    Array<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
    }
    // Unpacks the ray and passes the caller's array on untouched to the origin and direction form.
    int32_t Physics::RaycastNonAlloc(Ray ray, Array<RaycastHit>* results, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        return RaycastNonAlloc(ray.origin, ray.direction, results, maxDistance, layerMask, queryTriggerInteraction);
    }
    // Uses the scene's array overload, so the same rule holds: the returned count, not the array's
    // length, says how many entries are valid.
    int32_t Physics::RaycastNonAlloc(Vector3 origin, Vector3 direction, Array<RaycastHit>* results, float maxDistance,
        int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        return get_defaultPhysicsScene().Raycast(origin, direction, results, maxDistance, layerMask,
            queryTriggerInteraction);
    }

    // Has no direction, so there is no early answer: each call reaches the engine, whatever the
    // radius. The result is an array of collider references, not of hits, so it carries no points
    // or distances.
    ColliderArray* Physics::OverlapSphere(Vector3 position, float radius, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        PhysicsScene scene = get_defaultPhysicsScene();
        return s_OverlapSphere(&scene, &position, radius, layerMask, int32_t(queryTriggerInteraction));
    }

    // The pattern of the struct getters in this file: a zeroed local goes to the engine by
    // address, is filled there and is returned by value. Changing the returned vector does not
    // move the body; it has to be set again.
    Vector3 Rigidbody::get_velocity()
    {
        Vector3 v{};
        s_BodyGetVelocity(this, &v);
        return v;
    }
    // The parameter is already the method's own copy, so its address can go to the engine without
    // exposing the caller's variable. The other struct setters work the same way.
    void Rigidbody::set_velocity(Vector3 value)
    {
        s_BodySetVelocity(this, &value);
    }
    Vector3 Rigidbody::get_angularVelocity()
    {
        Vector3 v{};
        s_BodyGetAngularVelocity(this, &v);
        return v;
    }
    void Rigidbody::set_angularVelocity(Vector3 value)
    {
        s_BodySetAngularVelocity(this, &value);
    }
    // Flags cross to the engine as 1 or 0, not as a C++ bool.
    void Rigidbody::set_useGravity(bool value)
    {
        s_BodySetUseGravity(this, value ? 1 : 0);
    }
    // Passes the flag straight on and reads nothing back; the 3D body has a direct engine switch
    // here, while the 2D API goes through a body type.
    void Rigidbody::set_isKinematic(bool value)
    {
        s_BodySetIsKinematic(this, value ? 1 : 0);
    }
    Vector3 Rigidbody::get_position()
    {
        Vector3 v{};
        s_BodyGetPosition(this, &v);
        return v;
    }
    void Rigidbody::set_position(Vector3 value)
    {
        s_BodySetPosition(this, &value);
    }
    // Works like the vector getters, with the engine overwriting all of the local quaternion.
    Quaternion Rigidbody::get_rotation()
    {
        Quaternion q{};
        s_BodyGetRotation(this, &q);
        return q;
    }
    void Rigidbody::set_rotation(Quaternion value)
    {
        s_BodySetRotation(this, &value);
    }
    // Has an engine call of its own and does not go through set_position, so the two must not be
    // merged into one.
    void Rigidbody::MovePosition(Vector3 position)
    {
        s_BodyMovePosition(this, &position);
    }
    // Likewise separate from set_rotation; the rotation is handed over as given, without being
    // normalised here.
    void Rigidbody::MoveRotation(Quaternion rotation)
    {
        s_BodyMoveRotation(this, &rotation);
    }
    // The mode crosses as its integer value, so renumbering the ForceMode enum would change what
    // the engine is asked to do. The force is passed on unscaled.
    void Rigidbody::AddForce(Vector3 force, ForceMode mode)
    {
        s_BodyAddForce(this, &force, int32_t(mode));
    }

    // Read from the engine at each call; no copy of the state is kept on the managed side.
    bool Collider::get_enabled()
    {
        return s_ColliderGetEnabled(this);
    }
    void Collider::set_enabled(bool value)
    {
        s_ColliderSetEnabled(this, value ? 1 : 0);
    }
    // Sent directly to the engine, in the same 1 or 0 form as the enabled flag.
    void Collider::set_isTrigger(bool value)
    {
        s_ColliderSetIsTrigger(this, value ? 1 : 0);
    }

    // The box's geometry lives in the engine: this getter and the two setters below keep no
    // managed copy.
    Vector3 BoxCollider::get_center()
    {
        Vector3 v{};
        s_BoxGetCenter(this, &v);
        return v;
    }
    void BoxCollider::set_center(Vector3 value)
    {
        s_BoxSetCenter(this, &value);
    }
    void BoxCollider::set_size(Vector3 value)
    {
        s_BoxSetSize(this, &value);
    }

    // Makes the move and returns the engine's answer as flags. The integer is cast without a
    // check, so the enum's values must agree with the engine's numbers.
    CollisionFlags CharacterController::Move(Vector3 motion)
    {
        return CollisionFlags(s_ControllerMove(this, &motion));
    }
    Vector3 CharacterController::get_velocity()
    {
        Vector3 v{};
        s_ControllerGetVelocity(this, &v);
        return v;
    }
    // Asks the engine again for the flags, so they can be read later without repeating the move.
    CollisionFlags CharacterController::get_collisionFlags()
    {
        return CollisionFlags(s_ControllerGetCollisionFlags(this));
    }
}

// From here on the file describes the types to the scripting runtime. This line ties the C++
// namespace to the assembly and the managed namespace under which scripts look the types up; the
// C++ name has a PhysicsModule part that the managed name does not.
OSTREL_NAMESPACE(LudexEngine::PhysicsModule, "LudexEngine.PhysicsModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::PhysicsModule::ForceMode)
{
    // The enumerators are listed by name and take their numbers from the C++ enum, so the listing
    // order here need not be numeric.
    OSTREL_ENUM_VALUES(Force, Impulse, VelocityChange, Acceleration)
}

OSTREL_ENUM(LudexEngine::PhysicsModule::QueryTriggerInteraction)
{
    // These are the values the queries above cast to an integer for the engine.
    OSTREL_ENUM_VALUES(UseGlobal, Ignore, Collide)
}

OSTREL_ENUM(LudexEngine::PhysicsModule::CollisionFlags)
{
    OSTREL_ENUM_VALUES(None, Sides, Above, Below)
}

// Registers the hit whose layout is checked at the top of the file. Any change to its fields has
// to be made in the struct, in this list and on the native side together.
OSTREL_STRUCT(LudexEngine::PhysicsModule::RaycastHit)
{
    // The fields are private to scripts, which read a hit through the listed getters. m_Collider
    // is the instance ID, and get_collider turns it into an object.
    OSTREL_FIELD(m_Point, Private)
    OSTREL_FIELD(m_Normal, Private)
    OSTREL_FIELD(m_FaceID, Private)
    OSTREL_FIELD(m_Distance, Private)
    OSTREL_FIELD(m_UV, Private)
    OSTREL_FIELD(m_Collider, Private)
    OSTREL_METHODS(get_point, get_normal, get_distance, get_collider)
}

// Raycast is listed once for each signature, because the name alone does not identify a method:
// the plain and the hit form return bool, the array form an integer count.
OSTREL_STRUCT(LudexEngine::PhysicsModule::PhysicsScene)
{
    // The handle is the single field listed here, and it is also what ToString prints.
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_CONST_OVERLOAD(Equals, bool(LudexEngine::PhysicsModule::PhysicsScene))
    OSTREL_OVERRIDES(Equals, GetHashCode, ToString)
    OSTREL_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::PhysicsModule::RaycastHit&, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_OVERLOAD(Raycast,
        int32_t(LudexEngine::Vector3, LudexEngine::Vector3, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*,
            float, int32_t, LudexEngine::PhysicsModule::QueryTriggerInteraction))
}

// Each shorter argument list has its own entry, since a default argument in C++ is not a separate
// method that a script could call. A change to a full signature therefore has to be carried
// through its shorter forms as well.
OSTREL_CLASS(LudexEngine::PhysicsModule::Physics, System::Object, Sealed)
{
    OSTREL_METHODS(get_defaultPhysicsScene)
    OSTREL_STATIC_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Vector3, LudexEngine::Vector3, float, int32_t))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Vector3, LudexEngine::Vector3, float))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Vector3, LudexEngine::Vector3))
    OSTREL_STATIC_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::PhysicsModule::RaycastHit&, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::PhysicsModule::RaycastHit&, float, int32_t))
    OSTREL_STATIC_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::PhysicsModule::RaycastHit&, float))
    OSTREL_STATIC_OVERLOAD(Raycast,
        bool(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::PhysicsModule::RaycastHit&))
    OSTREL_STATIC_OVERLOAD(Raycast,
        bool(LudexEngine::Ray, float, int32_t, LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Ray, float, int32_t))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Ray, float))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Ray))
    OSTREL_STATIC_OVERLOAD(Raycast,
        bool(LudexEngine::Ray, LudexEngine::PhysicsModule::RaycastHit&, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Ray, LudexEngine::PhysicsModule::RaycastHit&, float, int32_t))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Ray, LudexEngine::PhysicsModule::RaycastHit&, float))
    OSTREL_STATIC_OVERLOAD(Raycast, bool(LudexEngine::Ray, LudexEngine::PhysicsModule::RaycastHit&))
    OSTREL_STATIC_OVERLOAD(RaycastAll,
        ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Vector3, LudexEngine::Vector3, float,
            int32_t, LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(RaycastAll,
        ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Vector3, LudexEngine::Vector3, float,
            int32_t))
    OSTREL_STATIC_OVERLOAD(RaycastAll,
        ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Vector3, LudexEngine::Vector3, float))
    OSTREL_STATIC_OVERLOAD(RaycastAll,
        ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Vector3, LudexEngine::Vector3))
    OSTREL_STATIC_OVERLOAD(RaycastAll,
        ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Ray, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(RaycastAll,
        ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Ray, float, int32_t))
    OSTREL_STATIC_OVERLOAD(RaycastAll, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Ray, float))
    OSTREL_STATIC_OVERLOAD(RaycastAll, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*(LudexEngine::Ray))
    OSTREL_STATIC_OVERLOAD(RaycastNonAlloc,
        int32_t(LudexEngine::Ray, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(RaycastNonAlloc,
        int32_t(LudexEngine::Ray, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*, float, int32_t))
    OSTREL_STATIC_OVERLOAD(RaycastNonAlloc,
        int32_t(LudexEngine::Ray, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*, float))
    OSTREL_STATIC_OVERLOAD(RaycastNonAlloc,
        int32_t(LudexEngine::Ray, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*))
    OSTREL_STATIC_OVERLOAD(RaycastNonAlloc,
        int32_t(LudexEngine::Vector3, LudexEngine::Vector3, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*,
            float, int32_t, LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(RaycastNonAlloc,
        int32_t(LudexEngine::Vector3, LudexEngine::Vector3, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*,
            float, int32_t))
    OSTREL_STATIC_OVERLOAD(RaycastNonAlloc,
        int32_t(LudexEngine::Vector3, LudexEngine::Vector3, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*,
            float))
    OSTREL_STATIC_OVERLOAD(RaycastNonAlloc,
        int32_t(LudexEngine::Vector3, LudexEngine::Vector3, ostrel::Array<LudexEngine::PhysicsModule::RaycastHit>*))
    OSTREL_STATIC_OVERLOAD(OverlapSphere,
        ostrel::Array<ostrel::Ref<LudexEngine::PhysicsModule::Collider>>*(LudexEngine::Vector3, float, int32_t,
            LudexEngine::PhysicsModule::QueryTriggerInteraction))
    OSTREL_STATIC_OVERLOAD(OverlapSphere,
        ostrel::Array<ostrel::Ref<LudexEngine::PhysicsModule::Collider>>*(LudexEngine::Vector3, float))
}

// AddForce appears twice, with and without the mode, and so is listed by signature; the other
// methods have one form each and are listed by name.
OSTREL_CLASS(LudexEngine::PhysicsModule::Rigidbody, LudexEngine::Component, Sealed)
{
    OSTREL_METHODS(get_velocity, set_velocity, get_angularVelocity, set_angularVelocity, set_useGravity,
        set_isKinematic, get_position, set_position, get_rotation, set_rotation, MovePosition, MoveRotation)
    OSTREL_OVERLOAD(AddForce, void(LudexEngine::Vector3))
    OSTREL_OVERLOAD(AddForce, void(LudexEngine::Vector3, LudexEngine::PhysicsModule::ForceMode))
}

// Not sealed, unlike most classes here, because the box collider and the character controller
// derive from it.
OSTREL_CLASS(LudexEngine::PhysicsModule::Collider, LudexEngine::Component)
{
    OSTREL_METHODS(get_enabled, set_enabled, set_isTrigger)
}

// The enabled and trigger methods are inherited from Collider and are not listed again.
OSTREL_CLASS(LudexEngine::PhysicsModule::BoxCollider, LudexEngine::PhysicsModule::Collider, Sealed)
{
    OSTREL_METHODS(get_center, set_center, set_size)
}

// The controller is itself a collider, so a collider lookup by instance ID can return one.
OSTREL_CLASS(LudexEngine::PhysicsModule::CharacterController, LudexEngine::PhysicsModule::Collider, Sealed)
{
    OSTREL_METHODS(Move, get_velocity, get_collisionFlags, get_isGrounded)
}

// Holds the two colliders as instance IDs, which keeps the struct free of object references and
// lets get_contacts copy it as bytes.
OSTREL_STRUCT(LudexEngine::PhysicsModule::ContactPoint)
{
    OSTREL_FIELD(m_Point, Internal)
    OSTREL_FIELD(m_Normal, Internal)
    OSTREL_FIELD(m_ThisColliderInstanceID, Internal)
    OSTREL_FIELD(m_OtherColliderInstanceID, Internal)
    OSTREL_FIELD(m_Separation, Internal)
    OSTREL_METHODS(get_point, get_normal, get_separation, get_thisCollider, get_otherCollider)
}

// Carries two possible homes for its contacts: m_ReusedContacts, of which the first m_ContactCount
// entries are valid, and m_LegacyContacts, which takes precedence when set. Code that reads
// contacts should go through GetContact or get_contacts, which apply that rule.
OSTREL_CLASS(LudexEngine::PhysicsModule::Collision, System::Object)
{
    OSTREL_FIELD(m_Impulse, Internal)
    OSTREL_FIELD(m_RelativeVelocity, Internal)
    OSTREL_FIELD(m_Rigidbody, Internal)
    OSTREL_FIELD(m_Collider, Internal)
    OSTREL_FIELD(m_ContactCount, Internal)
    OSTREL_FIELD(m_ReusedContacts, Internal)
    OSTREL_FIELD(m_LegacyContacts, Internal)
    OSTREL_METHODS(get_impulse, get_relativeVelocity, get_rigidbody, get_collider, get_contactCount, GetContact,
        get_contacts)
}

// The record of a controller touching a collider. The move is kept as a direction and a separate
// length, each with its own getter.
OSTREL_CLASS(LudexEngine::PhysicsModule::ControllerColliderHit, System::Object, Sealed)
{
    // Internal fields are not open to scripts; the getters below cover all of them except m_Push.
    OSTREL_FIELD(m_Controller, Internal)
    OSTREL_FIELD(m_Collider, Internal)
    OSTREL_FIELD(m_Point, Internal)
    OSTREL_FIELD(m_Normal, Internal)
    OSTREL_FIELD(m_MoveDirection, Internal)
    OSTREL_FIELD(m_MoveLength, Internal)
    OSTREL_FIELD(m_Push, Internal)
    OSTREL_METHODS(get_controller, get_collider, get_point, get_normal, get_moveDirection, get_moveLength)
}

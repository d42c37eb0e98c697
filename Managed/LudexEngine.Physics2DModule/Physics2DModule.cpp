// The 2D physics scripting API and its declarations.
#include "Managed/LudexEngine.Physics2DModule/Physics2DModule.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"
#include "Modules/Physics2D/Public/Physics2DQueryTypes.h"
#include "Runtime/Math/Vector3.h"

using namespace ostrel;

namespace LudexEngine::Physics2DModule
{
    using LudexEngine::Object;

    // The records cross to the natives by address: their layouts are the natives' own.
    static_assert(sizeof(ContactFilter2D) == sizeof(::ContactFilter2D), "the filter's layout is the native one");
    // Equal sizes alone would not notice two swapped fields, so offsets inside the record are
    // compared too: here the first field after the flags, and next the last one.
    static_assert(offsetof(ContactFilter2D, m_LayerMask) == offsetof(::ContactFilter2D, layerMask));
    static_assert(offsetof(ContactFilter2D, m_MaxNormalAngle) == offsetof(::ContactFilter2D, maxNormalAngle));
    static_assert(sizeof(RaycastHit2D) == sizeof(::RaycastHit2D), "the hit's layout is the native one");
    // The collider is the field the managed side turns back into an object, so a shift here would
    // make every lookup use the wrong number.
    static_assert(offsetof(RaycastHit2D, collider) == offsetof(::RaycastHit2D, collider));
    // There is no native type to compare with here, so the size is pinned as a number.
    // get_contacts copies these records as raw bytes and relies on it.
    static_assert(sizeof(ContactPoint2D) == 56, "a contact point is 56 bytes");
    // Points, directions and rays are handed over by address as well, so the vector types must
    // match the native ones in size.
    static_assert(sizeof(Vector2) == sizeof(Vector2f) && sizeof(Vector3) == sizeof(Vector3f));

    namespace
    {
        using HitList2D = System::Collections::Generic::List<RaycastHit2D>;
        using ColliderArray2D = Array<Ref<Collider2D>>;

        // Stands for "no limit", both as a query distance and, with either sign, as a depth bound.
        const float kPhysics2DInfinity = INFINITY;
        // The largest finite float. CheckConsistency puts it, or its negative, in place of a depth
        // that is infinite or NaN.
        const float kFilterMaxDepth = 3.4028235e38f;
        // The upper bound for normal angles, kept just under a full turn of 360 degrees.
        const float kFilterMaxAngle = 359.9999f;

        // Each wrapper below ends in one of these functions. Those bound to a name ending in
        // _Injected take vectors and other structs by address; the others take plain numbers,
        // flags as 0 or 1, or object pointers.
        LUDEX_ICALL_STUB(s_LinecastInternal, LudexEngine_PhysicsScene2D, Linecast_Internal_Injected)
        LUDEX_ICALL_STUB(s_RaycastInternal, LudexEngine_PhysicsScene2D, Raycast_Internal_Injected)
        LUDEX_ICALL_STUB(s_RaycastArrayInternal, LudexEngine_PhysicsScene2D, RaycastArray_Internal_Injected)
        LUDEX_ICALL_STUB(s_RaycastListInternal, LudexEngine_PhysicsScene2D, RaycastList_Internal_Injected)
        LUDEX_ICALL_STUB(s_GetRayIntersectionArrayInternal, LudexEngine_PhysicsScene2D,
            GetRayIntersectionArray_Internal_Injected)
        LUDEX_ICALL_STUB(s_OverlapPointInternal, LudexEngine_PhysicsScene2D, OverlapPoint_Internal_Injected)

        LUDEX_ICALL_STUB(s_GetQueriesHitTriggers, LudexEngine_Physics2D, get_queriesHitTriggers)
        LUDEX_ICALL_STUB(s_IgnoreLayerCollisionInternal, LudexEngine_Physics2D, IgnoreLayerCollision_Internal)
        LUDEX_ICALL_STUB(s_GetRayIntersectionAllInternal, LudexEngine_Physics2D,
            GetRayIntersectionAll_Internal_Injected)
        LUDEX_ICALL_STUB(s_OverlapPointAllInternal, LudexEngine_Physics2D, OverlapPointAll_Internal_Injected)
        LUDEX_ICALL_STUB(s_OverlapCircleAllInternal, LudexEngine_Physics2D, OverlapCircleAll_Internal_Injected)

        LUDEX_ICALL_STUB(s_BodyGetPosition, LudexEngine_Rigidbody2D, get_position_Injected)
        LUDEX_ICALL_STUB(s_BodySetPosition, LudexEngine_Rigidbody2D, set_position_Injected)
        LUDEX_ICALL_STUB(s_BodyGetRotation, LudexEngine_Rigidbody2D, get_rotation)
        LUDEX_ICALL_STUB(s_BodySetRotation, LudexEngine_Rigidbody2D, set_rotation)
        LUDEX_ICALL_STUB(s_BodyMovePosition, LudexEngine_Rigidbody2D, MovePosition_Injected)
        LUDEX_ICALL_STUB(s_BodyMoveRotationAngle, LudexEngine_Rigidbody2D, MoveRotation_Angle)
        LUDEX_ICALL_STUB(s_BodyGetVelocity, LudexEngine_Rigidbody2D, get_velocity_Injected)
        LUDEX_ICALL_STUB(s_BodySetVelocity, LudexEngine_Rigidbody2D, set_velocity_Injected)
        LUDEX_ICALL_STUB(s_BodyGetAngularVelocity, LudexEngine_Rigidbody2D, get_angularVelocity)
        LUDEX_ICALL_STUB(s_BodySetAngularVelocity, LudexEngine_Rigidbody2D, set_angularVelocity)
        LUDEX_ICALL_STUB(s_BodySetInertia, LudexEngine_Rigidbody2D, set_inertia)
        LUDEX_ICALL_STUB(s_BodyGetBodyType, LudexEngine_Rigidbody2D, get_bodyType)
        LUDEX_ICALL_STUB(s_BodySetBodyType, LudexEngine_Rigidbody2D, set_bodyType)
        LUDEX_ICALL_STUB(s_BodyIsTouchingLayers, LudexEngine_Rigidbody2D, IsTouchingLayers)
        LUDEX_ICALL_STUB(s_BodyAddForce, LudexEngine_Rigidbody2D, AddForce_Injected)
        LUDEX_ICALL_STUB(s_BodyAddForceAtPosition, LudexEngine_Rigidbody2D, AddForceAtPosition_Injected)

        LUDEX_ICALL_STUB(s_ColliderSetIsTrigger, LudexEngine_Collider2D, set_isTrigger)
        LUDEX_ICALL_STUB(s_ColliderSetOffset, LudexEngine_Collider2D, set_offset_Injected)
        LUDEX_ICALL_STUB(s_CircleGetRadius, LudexEngine_CircleCollider2D, get_radius)
        LUDEX_ICALL_STUB(s_CircleSetRadius, LudexEngine_CircleCollider2D, set_radius)
        LUDEX_ICALL_STUB(s_BoxSetSize, LudexEngine_BoxCollider2D, set_size_Injected)

        LUDEX_ICALL_STUB(s_JointSetConnectedBody, LudexEngine_Joint2D, set_connectedBody)
        LUDEX_ICALL_STUB(s_JointSetBreakForce, LudexEngine_Joint2D, set_breakForce)
        LUDEX_ICALL_STUB(s_JointGetReactionForce, LudexEngine_Joint2D, get_reactionForce_Injected)
        LUDEX_ICALL_STUB(s_AnchoredSetAnchor, LudexEngine_AnchoredJoint2D, set_anchor_Injected)
        LUDEX_ICALL_STUB(s_HingeSetLimits, LudexEngine_HingeJoint2D, set_limits_Injected)
        LUDEX_ICALL_STUB(s_HingeGetJointAngle, LudexEngine_HingeJoint2D, get_jointAngle)
        LUDEX_ICALL_STUB(s_WheelSetUseMotor, LudexEngine_WheelJoint2D, set_useMotor)
        LUDEX_ICALL_STUB(s_WheelSetMotor, LudexEngine_WheelJoint2D, set_motor_Injected)
        LUDEX_ICALL_STUB(s_WheelGetJointSpeed, LudexEngine_WheelJoint2D, get_jointSpeed)

        float ClampFilterValue(float value, float low, float high)
        {
            // A NaN fails both comparisons and would come back unchanged, so callers must test for
            // it first. With the bounds 0 and 359.9999, -10 gives 0 and 400 gives 359.9999.
            return value < low ? low : (value > high ? high : value);
        }

        // The engine object of an instance ID when it is a T (or derived), else null.
        template<typename T>
        T* FindObjectAs(int32_t instanceID)
        {
            // Hits and collisions store instance IDs and not pointers, so the object is looked up
            // anew on each call and nothing is cached here.
            return As<T>(Object::FindObjectFromInstanceID(instanceID));
        }
    }

    // ---- ContactFilter2D -------------------------------------------------------------------------

    ContactFilter2D ContactFilter2D::CreateLayerDepthFilter(int32_t layerMask, float minDepth, float maxDepth)
    {
        // Starts from all zeros, so the normal-angle test and both "outside" modes stay off unless
        // a later line turns them on.
        ContactFilter2D filter{};
        // The global trigger setting is read each time a filter is built, so a change to it
        // applies from the next query on.
        filter.m_UseTriggers = Physics2D::get_queriesHitTriggers();
        filter.m_LayerMask.m_Mask = layerMask;
        // The mask is switched on whatever its value, so a mask of 0 is passed on as a real mask
        // and not as a request to skip layer filtering.
        filter.m_UseLayerMask = true;
        // The depth test is on even for callers that want no limit. They pass infinities, which
        // the consistency step turns into the widest finite range.
        filter.m_UseDepth = true;
        filter.m_MinDepth = minDepth;
        filter.m_MaxDepth = maxDepth;
        // Has to come after both depths are set, because it repairs them in place; called earlier
        // it would see only zeros.
        filter.CheckConsistency();
        return filter;
    }

    // Brings the filter into the form that queries made here rely on: finite depths, angles within
    // 0 to 359.9999, and each minimum no greater than its maximum. It changes the filter in place
    // and reports nothing about what it corrected.
    void ContactFilter2D::CheckConsistency()
    {
        // Infinity of either sign and NaN all count as "no lower limit". Even a minimum of plus
        // infinity becomes the lowest finite depth.
        if (!std::isfinite(m_MinDepth))
            m_MinDepth = -kFilterMaxDepth;
        // The same for the upper end: a maximum of minus infinity or NaN becomes the largest
        // finite depth.
        if (!std::isfinite(m_MaxDepth))
            m_MaxDepth = kFilterMaxDepth;
        // Runs once both values are finite, as a comparison with NaN would be false and leave the
        // pair unordered. A range given as 5 to -2 becomes -2 to 5.
        if (m_MinDepth > m_MaxDepth)
            std::swap(m_MinDepth, m_MaxDepth);
        // NaN is caught before clamping because the clamp would let it through. Unlike the depths,
        // an infinite angle is not reset but clamped to the bound on its own side: plus infinity
        // gives 359.9999 here, not 0.
        m_MinNormalAngle = std::isnan(m_MinNormalAngle)
            ? 0.0f
            : ClampFilterValue(m_MinNormalAngle, 0.0f, kFilterMaxAngle);
        // A NaN maximum opens the range to its top, just as a NaN minimum opens it to 0, so two
        // NaN values give the whole range.
        m_MaxNormalAngle = std::isnan(m_MaxNormalAngle)
            ? kFilterMaxAngle
            : ClampFilterValue(m_MaxNormalAngle, 0.0f, kFilterMaxAngle);
        // Ordering comes after clamping, so the result is both in range and sorted. For example
        // 400 and 90 become 359.9999 and 90, then 90 and 359.9999.
        if (m_MinNormalAngle > m_MaxNormalAngle)
            std::swap(m_MinNormalAngle, m_MaxNormalAngle);
    }

    // ---- RaycastHit2D ----------------------------------------------------------------------------

    Collider2D* RaycastHit2D::get_collider()
    {
        // The field holds an instance ID. The result is null when that ID names no object or one
        // that is not a Collider2D.
        return FindObjectAs<Collider2D>(collider);
    }

    // Lets a hit be used as a condition. A hit counts as true only if its collider can still be
    // found; point, distance and fraction play no part.
    bool RaycastHit2D::op_Implicit(RaycastHit2D hit)
    {
        // The comparison goes through the engine's own object inequality and not a plain pointer
        // test, so it follows the same rule as other object comparisons.
        return Object::op_Inequality(hit.get_collider(), nullptr);
    }

    // ---- PhysicsScene2D --------------------------------------------------------------------------

    RaycastHit2D PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
    {
        // The infinities become the widest finite depth range inside the filter, so only the layer
        // mask and the trigger setting narrow this query.
        ContactFilter2D filter = ContactFilter2D::CreateLayerDepthFilter(layerMask, -kPhysics2DInfinity,
            kPhysics2DInfinity);
        // The internal query is static and takes the scene by value, so the scene object itself is
        // copied and not changed.
        return Raycast_Internal(*this, origin, direction, distance, filter);
    }

    bool PhysicsScene2D::EqualsImpl(System::Object* other) const
    {
        // Rejects null and any object of another class before unboxing, which is valid only for a
        // boxed PhysicsScene2D.
        if (other == nullptr || other->klass != DeclaredClassOf<PhysicsScene2D>())
            return false;
        // Two scenes are equal when their handles are; the handle is the only field the type
        // declares.
        return Unbox<PhysicsScene2D>(other).m_Handle == m_Handle;
    }

    System::String* PhysicsScene2D::ToStringImpl() const
    {
        // The formatter takes its arguments as objects, so the handle is boxed into a one-element
        // array. A handle of 3 prints as "(3)".
        Array<Ref<System::Object>>* arguments = Array<Ref<System::Object>>::New(1);
        (*arguments)[0] = Box(m_Handle);
        return StringFormatter::Format(NewString("({0})"), arguments);
    }

    // The pattern used by all the internal queries: this form takes structs by value, and the
    // _Injected form takes references to those copies and passes their addresses on. The copies
    // live until the call returns, so the addresses stay valid throughout it.
    RaycastHit2D PhysicsScene2D::Linecast_Internal(PhysicsScene2D physicsScene, Vector2 start, Vector2 end,
        ContactFilter2D contactFilter)
    {
        // Zeroed first, so the returned hit has defined contents even in fields the query does not
        // write.
        RaycastHit2D hit{};
        Linecast_Internal_Injected(physicsScene, start, end, contactFilter, Out<RaycastHit2D>{&hit});
        return hit;
    }
    void PhysicsScene2D::Linecast_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& start, Vector2& end,
        ContactFilter2D& contactFilter, Out<RaycastHit2D> ret)
    {
        // The result comes back through the last pointer and not as a return value, so ret must
        // refer to storage that outlives the call.
        s_LinecastInternal(&physicsScene, &start, &end, &contactFilter, ret.address);
    }

    RaycastHit2D PhysicsScene2D::Raycast_Internal(PhysicsScene2D physicsScene, Vector2 origin, Vector2 direction,
        float distance, ContactFilter2D contactFilter)
    {
        // Begins as an empty hit. A caller learns whether something was struck by converting the
        // result to bool, not from a separate flag.
        RaycastHit2D hit{};
        Raycast_Internal_Injected(physicsScene, origin, direction, distance, contactFilter, Out<RaycastHit2D>{&hit});
        return hit;
    }
    void PhysicsScene2D::Raycast_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& origin, Vector2& direction,
        float distance, ContactFilter2D& contactFilter, Out<RaycastHit2D> ret)
    {
        // The distance is a plain float and goes by value; only the structs go by address.
        s_RaycastInternal(&physicsScene, &origin, &direction, distance, &contactFilter, ret.address);
    }

    // Writes hits into an array the caller owns, so that repeated queries can reuse it. The return
    // value is the count given by the engine, and only that many entries should be read.
    int32_t PhysicsScene2D::RaycastArray_Internal(PhysicsScene2D physicsScene, Vector2 origin, Vector2 direction,
        float distance, ContactFilter2D contactFilter, Array<RaycastHit2D>* results)
    {
        return RaycastArray_Internal_Injected(physicsScene, origin, direction, distance, contactFilter, results);
    }
    int32_t PhysicsScene2D::RaycastArray_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& origin,
        Vector2& direction, float distance, ContactFilter2D& contactFilter, Array<RaycastHit2D>* results)
    {
        return s_RaycastArrayInternal(&physicsScene, &origin, &direction, distance, &contactFilter, results);
    }

    // Like the array form, but the list object itself goes across, so the engine side works on the
    // caller's list and not on a copy.
    int32_t PhysicsScene2D::RaycastList_Internal(PhysicsScene2D physicsScene, Vector2 origin, Vector2 direction,
        float distance, ContactFilter2D contactFilter, HitList2D* results)
    {
        return RaycastList_Internal_Injected(physicsScene, origin, direction, distance, contactFilter, results);
    }
    int32_t PhysicsScene2D::RaycastList_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& origin,
        Vector2& direction, float distance, ContactFilter2D& contactFilter, HitList2D* results)
    {
        return s_RaycastListInternal(&physicsScene, &origin, &direction, distance, &contactFilter, results);
    }

    // Takes a ray in three dimensions and a bare layer mask. No ContactFilter2D is built on this
    // path, so the depth clean-up does not apply and the distance goes on as given.
    int32_t PhysicsScene2D::GetRayIntersectionArray_Internal(PhysicsScene2D physicsScene, Vector3 origin,
        Vector3 direction, float distance, int32_t layerMask, Array<RaycastHit2D>* results)
    {
        return GetRayIntersectionArray_Internal_Injected(physicsScene, origin, direction, distance, layerMask, results);
    }
    int32_t PhysicsScene2D::GetRayIntersectionArray_Internal_Injected(PhysicsScene2D& physicsScene, Vector3& origin,
        Vector3& direction, float distance, int32_t layerMask, Array<RaycastHit2D>* results)
    {
        return s_GetRayIntersectionArrayInternal(&physicsScene, &origin, &direction, distance, layerMask, results);
    }

    int32_t PhysicsScene2D::GetRayIntersection(Ray ray, float distance, Array<RaycastHit2D>* results, int32_t layerMask)
    {
        // Splits the ray into origin and direction, since the internal query takes the two vectors
        // separately.
        return GetRayIntersectionArray_Internal(*this, ray.origin, ray.direction, distance, layerMask, results);
    }

    Collider2D* PhysicsScene2D::OverlapPoint_Internal(PhysicsScene2D physicsScene, Vector2 point,
        ContactFilter2D contactFilter)
    {
        return OverlapPoint_Internal_Injected(physicsScene, point, contactFilter);
    }
    Collider2D* PhysicsScene2D::OverlapPoint_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& point,
        ContactFilter2D& contactFilter)
    {
        // Here the result is the collider object itself, not a hit record with an instance ID, so
        // no lookup follows.
        return s_OverlapPointInternal(&physicsScene, &point, &contactFilter);
    }

    // ---- Collision2D -----------------------------------------------------------------------------

    Collider2D* Collision2D::get_collider()
    {
        return FindObjectAs<Collider2D>(m_Collider);
    }

    // Differs from get_collider in its type test: the class must be exactly Rigidbody2D, which is
    // enough because that class is declared sealed.
    Rigidbody2D* Collision2D::get_rigidbody()
    {
        LudexEngine::Object* found = LudexEngine::Object::FindObjectFromInstanceID(m_Rigidbody);
        // The null test must come first, as the class is read from the object. The cast is valid
        // only because the class was just compared.
        return found != nullptr && found->klass == DeclaredClassOf<Rigidbody2D>()
            ? static_cast<Rigidbody2D*>(found)
            : nullptr;
    }

    // Prefers the transform of the rigidbody and falls back to that of the collider, so a collider
    // without a body still yields an answer.
    Transform* Collision2D::get_transform()
    {
        // The body is looked up once for the test and again for the call, because the getter
        // caches nothing.
        if (LudexEngine::Object::op_Inequality(get_rigidbody(), nullptr))
            return Ref<Rigidbody2D>(get_rigidbody())->get_transform();
        return Ref<Collider2D>(get_collider())->get_transform();
    }

    GameObject* Collision2D::get_gameObject()
    {
        // The same choice as in get_transform, so both getters refer to the same object: the body
        // when there is one, otherwise the collider.
        if (LudexEngine::Object::op_Inequality(get_rigidbody(), nullptr))
            return Ref<Rigidbody2D>(get_rigidbody())->get_gameObject();
        return Ref<Collider2D>(get_collider())->get_gameObject();
    }

    // Builds the contact array on first use and keeps it. Later calls return the same array, so a
    // change a caller makes to its elements is seen by the next caller.
    Array<ContactPoint2D>* Collision2D::get_contacts()
    {
        // Once the cache is filled, neither the count nor the buffer is consulted again.
        if (m_LegacyContacts.Get() != nullptr)
            return m_LegacyContacts;
        const int32_t count = m_ContactCount;
        // A count of 0 gives an empty array and not null, and it is cached like any other.
        Array<ContactPoint2D>* contacts = Array<ContactPoint2D>::New(count);
        if (count > 0)
        {
            // The buffer is looked at only when there is something to copy, so a collision without
            // contacts may have none.
            Array<ContactPoint2D>* buffer = m_ReusedContacts;
            if (buffer == nullptr)
                ostrel_aot_throw_null_reference();
            // The buffer may be longer than the count, never shorter. With a count of 2 and a
            // buffer of 10, the first two points are taken; with a buffer of 1 the exception is
            // raised.
            if (buffer->Length() < count)
                ThrowNew("System", "ArgumentException",
                    "Destination array was not long enough. Check destIndex and length, and the array's lower bounds.");
            // Copying detaches the result from the buffer, so later writes to the buffer do not
            // alter contacts already handed out. Two contacts are 2 times 56, or 112 bytes.
            std::memcpy(contacts->Data(), buffer->Data(), size_t(count) * sizeof(ContactPoint2D));
        }
        // Stored only after the copy has succeeded, so a call that throws leaves the cache empty
        // and the next call starts over.
        m_LegacyContacts = contacts;
        return contacts;
    }

    // ---- Rigidbody2D -----------------------------------------------------------------------------

    Vector2 Rigidbody2D::get_position()
    {
        // Vector getters all work this way: a zeroed local is filled through its address and then
        // returned by value.
        Vector2 value{};
        get_position_Injected(Out<Vector2>{&value});
        return value;
    }
    void Rigidbody2D::set_position(Vector2 value)
    {
        // The by-value parameter gives the _Injected form a local to point at, so the caller may
        // pass a temporary.
        set_position_Injected(value);
    }
    float Rigidbody2D::get_rotation()
    {
        // A single float needs no address, so rotation skips the _Injected step that position goes
        // through.
        return s_BodyGetRotation(this);
    }
    void Rigidbody2D::set_rotation(float value)
    {
        s_BodySetRotation(this, value);
    }
    void Rigidbody2D::MovePosition(Vector2 position)
    {
        MovePosition_Injected(position);
    }
    void Rigidbody2D::MoveRotation_Angle(float angle)
    {
        // Takes the angle as a plain float, unlike MovePosition, which has to pass its vector by
        // address.
        s_BodyMoveRotationAngle(this, angle);
    }
    Vector2 Rigidbody2D::get_velocity()
    {
        Vector2 value{};
        // The value is a copy. Changing one component of it has no effect on the body until the
        // whole vector is passed to set_velocity.
        get_velocity_Injected(Out<Vector2>{&value});
        return value;
    }
    void Rigidbody2D::set_velocity(Vector2 value)
    {
        set_velocity_Injected(value);
    }
    float Rigidbody2D::get_angularVelocity()
    {
        return s_BodyGetAngularVelocity(this);
    }
    void Rigidbody2D::set_angularVelocity(float value)
    {
        s_BodySetAngularVelocity(this, value);
    }
    void Rigidbody2D::set_inertia(float value)
    {
        s_BodySetInertia(this, value);
    }
    RigidbodyType2D Rigidbody2D::get_bodyType()
    {
        // The engine answers with a number that is cast unchecked, so the enum values must agree
        // with the engine's own.
        return RigidbodyType2D(s_BodyGetBodyType(this));
    }
    void Rigidbody2D::set_bodyType(RigidbodyType2D value)
    {
        s_BodySetBodyType(this, int32_t(value));
    }
    // A two-way switch laid over a body type with three values.
    void Rigidbody2D::set_isKinematic(bool value)
    {
        // False selects Dynamic whatever the type was before, so a Static body given false becomes
        // Dynamic and does not stay Static.
        set_bodyType(value ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
    }
    bool Rigidbody2D::IsTouchingLayers(int32_t layerMask)
    {
        // The argument is a bit mask of layers and not a layer number: layer 3 alone is 1 << 3, or
        // 8.
        return s_BodyIsTouchingLayers(this, layerMask);
    }
    void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode)
    {
        AddForce_Injected(force, mode);
    }
    void Rigidbody2D::AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode)
    {
        // Force and position are both Vector2, so the compiler will not notice if they are
        // swapped; the force comes first here and in the engine call.
        AddForceAtPosition_Injected(force, position, mode);
    }

    void Rigidbody2D::get_position_Injected(Out<Vector2> ret)
    {
        // The engine writes straight into the caller's vector, so the address in ret must be valid
        // for the whole call.
        s_BodyGetPosition(this, ret.address);
    }
    void Rigidbody2D::set_position_Injected(Vector2& value)
    {
        s_BodySetPosition(this, &value);
    }
    void Rigidbody2D::MovePosition_Injected(Vector2& position)
    {
        s_BodyMovePosition(this, &position);
    }
    void Rigidbody2D::get_velocity_Injected(Out<Vector2> ret)
    {
        s_BodyGetVelocity(this, ret.address);
    }
    void Rigidbody2D::set_velocity_Injected(Vector2& value)
    {
        s_BodySetVelocity(this, &value);
    }
    void Rigidbody2D::AddForce_Injected(Vector2& force, ForceMode2D mode)
    {
        // The mode is cast to its number for the crossing, so reordering ForceMode2D would change
        // what callers get.
        s_BodyAddForce(this, &force, int32_t(mode));
    }
    void Rigidbody2D::AddForceAtPosition_Injected(Vector2& force, Vector2& position, ForceMode2D mode)
    {
        s_BodyAddForceAtPosition(this, &force, &position, int32_t(mode));
    }

    // ---- the colliders ---------------------------------------------------------------------------

    void Collider2D::set_isTrigger(bool value)
    {
        // Flags cross as the integers 1 and 0 and not as a C++ bool, whose size the two sides
        // would otherwise have to agree on.
        s_ColliderSetIsTrigger(this, value ? 1 : 0);
    }
    void Collider2D::set_offset(Vector2 value)
    {
        set_offset_Injected(value);
    }
    void Collider2D::set_offset_Injected(Vector2& value)
    {
        // Lives on the base class, so circles and boxes share this one path for their offset.
        s_ColliderSetOffset(this, &value);
    }
    float CircleCollider2D::get_radius()
    {
        return s_CircleGetRadius(this);
    }
    void CircleCollider2D::set_radius(float value)
    {
        s_CircleSetRadius(this, value);
    }
    void BoxCollider2D::set_size(Vector2 value)
    {
        set_size_Injected(value);
    }
    void BoxCollider2D::set_size_Injected(Vector2& value)
    {
        // Width and height go across together in one vector; there is no call here that sets just
        // one of them.
        s_BoxSetSize(this, &value);
    }

    // ---- the joints ------------------------------------------------------------------------------

    void Joint2D::set_connectedBody(Rigidbody2D* value)
    {
        // The body is passed on as it is, null included, with no check on this side.
        s_JointSetConnectedBody(this, value);
    }
    void Joint2D::set_breakForce(float value)
    {
        s_JointSetBreakForce(this, value);
    }
    Vector2 Joint2D::get_reactionForce()
    {
        // The force is read from the engine at the time of the call and not stored on the joint,
        // so two reads may differ.
        Vector2 value{};
        get_reactionForce_Injected(Out<Vector2>{&value});
        return value;
    }
    void Joint2D::get_reactionForce_Injected(Out<Vector2> ret)
    {
        s_JointGetReactionForce(this, ret.address);
    }
    void AnchoredJoint2D::set_anchor(Vector2 value)
    {
        set_anchor_Injected(value);
    }
    void AnchoredJoint2D::set_anchor_Injected(Vector2& value)
    {
        // Defined on the anchored base, so hinge and wheel joints both set their anchor through
        // it.
        s_AnchoredSetAnchor(this, &value);
    }
    void HingeJoint2D::set_limits(JointAngleLimits2D value)
    {
        // Both angles travel in one struct, so the engine receives lower and upper limit in the
        // same call and never one without the other.
        set_limits_Injected(value);
    }
    void HingeJoint2D::set_limits_Injected(JointAngleLimits2D& value)
    {
        s_HingeSetLimits(this, &value);
    }
    float HingeJoint2D::get_jointAngle()
    {
        return s_HingeGetJointAngle(this);
    }
    void WheelJoint2D::set_useMotor(bool value)
    {
        // Switching the motor on or off is separate from setting its speed and force, which
        // set_motor does.
        s_WheelSetUseMotor(this, value ? 1 : 0);
    }
    void WheelJoint2D::set_motor(JointMotor2D value)
    {
        // Speed and maximum force are replaced together. To change only one, the caller has to
        // fill in the other as well.
        set_motor_Injected(value);
    }
    void WheelJoint2D::set_motor_Injected(JointMotor2D& value)
    {
        s_WheelSetMotor(this, &value);
    }
    float WheelJoint2D::get_jointSpeed()
    {
        return s_WheelGetJointSpeed(this);
    }

    // ---- Physics2D -------------------------------------------------------------------------------

    void Physics2D::_cctor()
    {
        // Allocation and construction are two steps here: NewObject provides the object and _ctor
        // then sets it up. The list must not be used between the two.
        m_LastDisabledRigidbody2D = static_cast<System::Collections::Generic::List<Rigidbody2D*>*>(
            NewObject(DeclaredClassOf<System::Collections::Generic::List<Rigidbody2D*>>()));
        m_LastDisabledRigidbody2D->_ctor();
    }

    bool Physics2D::get_queriesHitTriggers()
    {
        // Read by CreateLayerDepthFilter, so this setting decides whether the layer-mask queries
        // here include triggers.
        return s_GetQueriesHitTriggers();
    }

    // Layers are numbers from 0 to 31 here, not masks. Both are checked before anything is passed
    // on, so a bad argument changes no setting. The cast to unsigned makes one comparison cover
    // both ends: -1 becomes 4294967295 and fails just as 32 does.
    void Physics2D::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
    {
        // The runtime's own out-of-range text, naming the parameter.
        if (uint32_t(layer1) > 31u)
            ThrowNew("System", "ArgumentOutOfRangeException",
                "Specified argument was out of the range of valid values.\nParameter name: layer1");
        // Tested second, so when both layers are out of range the exception names layer1.
        if (uint32_t(layer2) > 31u)
            ThrowNew("System", "ArgumentOutOfRangeException",
                "Specified argument was out of the range of valid values.\nParameter name: layer2");
        IgnoreLayerCollision_Internal(layer1, layer2, ignore);
    }

    void Physics2D::IgnoreLayerCollision_Internal(int32_t layer1, int32_t layer2, bool ignore)
    {
        s_IgnoreLayerCollisionInternal(layer1, layer2, ignore ? 1 : 0);
    }

    RaycastHit2D Physics2D::Linecast(Vector2 start, Vector2 end, int32_t layerMask)
    {
        // The segment's end points already bound the query, so there is no distance, and the
        // infinities leave the depth open.
        ContactFilter2D filter = ContactFilter2D::CreateLayerDepthFilter(layerMask, -kPhysics2DInfinity,
            kPhysics2DInfinity);
        return PhysicsScene2D::Linecast_Internal(get_defaultPhysicsScene(), start, end, filter);
    }

    // The overloads that return a single hit form a chain: each fills in defaults and calls the
    // six-argument one, which alone builds the filter. A change to the filter therefore belongs
    // there.
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction)
    {
        return Raycast(origin, direction, kPhysics2DInfinity, DefaultRaycastLayers, -kPhysics2DInfinity,
            kPhysics2DInfinity);
    }
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance)
    {
        // Only the distance comes from the caller; layers and depth range keep their defaults.
        return Raycast(origin, direction, distance, DefaultRaycastLayers, -kPhysics2DInfinity, kPhysics2DInfinity);
    }
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
    {
        // The third argument is the distance and the fourth the mask. An int converts silently to
        // float, so a mask given as third argument would be taken as a distance.
        return Raycast(origin, direction, distance, layerMask, -kPhysics2DInfinity, kPhysics2DInfinity);
    }
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
        float minDepth)
    {
        // Only the lower depth is limited; the infinite upper bound becomes the largest finite
        // float in the filter.
        return Raycast(origin, direction, distance, layerMask, minDepth, kPhysics2DInfinity);
    }
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
        float minDepth, float maxDepth)
    {
        // Depths given in the wrong order are accepted: a minimum of 10 and a maximum of 0 search
        // from 0 to 10.
        ContactFilter2D filter = ContactFilter2D::CreateLayerDepthFilter(layerMask, minDepth, maxDepth);
        return PhysicsScene2D::Raycast_Internal(get_defaultPhysicsScene(), origin, direction, distance, filter);
    }
    int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
        Array<RaycastHit2D>* results)
    {
        // Without a distance the ray is unlimited; the overload below does the work.
        return Raycast(origin, direction, contactFilter, results, kPhysics2DInfinity);
    }
    int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
        Array<RaycastHit2D>* results, float distance)
    {
        // The caller's filter goes on as it was built. CreateLayerDepthFilter is not involved, so
        // neither its trigger setting nor its consistency step is applied on this path.
        return PhysicsScene2D::RaycastArray_Internal(get_defaultPhysicsScene(), origin, direction, distance,
            contactFilter, results);
    }
    // The list form has no default distance, so a caller who wants an unlimited ray must pass
    // infinity.
    int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, HitList2D* results,
        float distance)
    {
        return PhysicsScene2D::RaycastList_Internal(get_defaultPhysicsScene(), origin, direction, distance,
            contactFilter, results);
    }

    Array<RaycastHit2D>* Physics2D::GetRayIntersectionAll(Ray ray)
    {
        // An unlimited distance and the default layers; the three-argument overload does the work.
        return GetRayIntersectionAll(ray, INFINITY, DefaultRaycastLayers);
    }
    Array<RaycastHit2D>* Physics2D::GetRayIntersectionAll(Ray ray, float distance)
    {
        return GetRayIntersectionAll(ray, distance, DefaultRaycastLayers);
    }
    Array<RaycastHit2D>* Physics2D::GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask)
    {
        // This form returns an array supplied by the engine call, while GetRayIntersectionArray
        // fills one the caller provides. It also goes through a Physics2D entry and not through
        // the scene's.
        return GetRayIntersectionAll_Internal(get_defaultPhysicsScene(), ray.origin, ray.direction, distance,
            layerMask);
    }
    int32_t Physics2D::GetRayIntersectionArray(Ray ray, Array<RaycastHit2D>* results)
    {
        return GetRayIntersectionArray(ray, results, INFINITY, DefaultRaycastLayers);
    }
    int32_t Physics2D::GetRayIntersectionArray(Ray ray, Array<RaycastHit2D>* results, float distance)
    {
        return GetRayIntersectionArray(ray, results, distance, DefaultRaycastLayers);
    }
    int32_t Physics2D::GetRayIntersectionArray(Ray ray, Array<RaycastHit2D>* results, float distance, int32_t layerMask)
    {
        // Note the order: here results comes before distance and mask, while the scene's method
        // takes the distance first, then the array, then the mask.
        return get_defaultPhysicsScene().GetRayIntersection(ray, distance, results, layerMask);
    }

    Array<RaycastHit2D>* Physics2D::GetRayIntersectionAll_Internal(PhysicsScene2D physicsScene, Vector3 origin,
        Vector3 direction, float distance, int32_t layerMask)
    {
        return GetRayIntersectionAll_Internal_Injected(physicsScene, origin, direction, distance, layerMask);
    }
    Array<RaycastHit2D>* Physics2D::GetRayIntersectionAll_Internal_Injected(PhysicsScene2D& physicsScene,
        Vector3& origin, Vector3& direction, float distance, int32_t layerMask)
    {
        // The scene and both vectors are passed as addresses of the copies made by the by-value
        // form above, so they need to last only for this call.
        return s_GetRayIntersectionAllInternal(&physicsScene, &origin, &direction, distance, layerMask);
    }

    Collider2D* Physics2D::OverlapPoint(Vector2 point, int32_t layerMask)
    {
        ContactFilter2D filter = ContactFilter2D::CreateLayerDepthFilter(layerMask, -kPhysics2DInfinity,
            kPhysics2DInfinity);
        // Answers at most one collider. OverlapPointAll builds the same filter but returns an
        // array.
        return PhysicsScene2D::OverlapPoint_Internal(get_defaultPhysicsScene(), point, filter);
    }

    ColliderArray2D* Physics2D::OverlapPointAll(Vector2 point, int32_t layerMask)
    {
        ContactFilter2D filter = ContactFilter2D::CreateLayerDepthFilter(layerMask, -kPhysics2DInfinity,
            kPhysics2DInfinity);
        // Uses the entry on Physics2D and not the one on PhysicsScene2D, so the two point queries
        // share a filter but not an engine call.
        return OverlapPointAll_Internal(get_defaultPhysicsScene(), point, filter);
    }

    ColliderArray2D* Physics2D::OverlapPointAll_Internal(PhysicsScene2D physicsScene, Vector2 point,
        ContactFilter2D contactFilter)
    {
        return OverlapPointAll_Internal_Injected(physicsScene, point, contactFilter);
    }
    ColliderArray2D* Physics2D::OverlapPointAll_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& point,
        ContactFilter2D& contactFilter)
    {
        return s_OverlapPointAllInternal(&physicsScene, &point, &contactFilter);
    }

    ColliderArray2D* Physics2D::OverlapCircleAll(Vector2 point, float radius)
    {
        // There is no mask parameter, so the default raycast layers always apply, together with
        // the trigger setting and an open depth range.
        ContactFilter2D filter = ContactFilter2D::CreateLayerDepthFilter(DefaultRaycastLayers, -kPhysics2DInfinity,
            kPhysics2DInfinity);
        return OverlapCircleAll_Internal(get_defaultPhysicsScene(), point, radius, filter);
    }

    ColliderArray2D* Physics2D::OverlapCircleAll_Internal(PhysicsScene2D physicsScene, Vector2 point, float radius,
        ContactFilter2D contactFilter)
    {
        return OverlapCircleAll_Internal_Injected(physicsScene, point, radius, contactFilter);
    }
    ColliderArray2D* Physics2D::OverlapCircleAll_Internal_Injected(PhysicsScene2D& physicsScene, Vector2& point,
        float radius, ContactFilter2D& contactFilter)
    {
        // The radius goes by value and is not checked on this side.
        return s_OverlapCircleAllInternal(&physicsScene, &point, radius, &contactFilter);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::Physics2DModule, "LudexEngine.Physics2DModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::Physics2DModule::RigidbodyType2D)
{
    OSTREL_ENUM_VALUES(Dynamic, Kinematic, Static)
}
OSTREL_ENUM(LudexEngine::Physics2DModule::ForceMode2D)
{
    OSTREL_ENUM_VALUES(Force, Impulse)
}

OSTREL_STRUCT(LudexEngine::Physics2DModule::ContactFilter2D)
{
    // The six flags come first and the mask after them, the same order the offset assert on
    // m_LayerMask depends on.
    OSTREL_FIELDS(m_UseTriggers, m_UseLayerMask, m_UseDepth, m_UseOutsideDepth, m_UseNormalAngle,
        m_UseOutsideNormalAngle, m_LayerMask, m_MinDepth, m_MaxDepth, m_MinNormalAngle, m_MaxNormalAngle)
    OSTREL_METHOD(CreateLayerDepthFilter, Internal)
    OSTREL_METHOD(CheckConsistency, Internal)
}
OSTREL_STRUCT(LudexEngine::Physics2DModule::RaycastHit2D)
{
    // The fields are declared private, so scripts read a hit through the listed getters. For the
    // collider this matters, as the field is only an ID while the getter gives the object.
    OSTREL_FIELD(centroid, Private)
    OSTREL_FIELD(point, Private)
    OSTREL_FIELD(normal, Private)
    OSTREL_FIELD(distance, Private)
    OSTREL_FIELD(fraction, Private)
    OSTREL_FIELD(collider, Private)
    OSTREL_METHODS(get_point, get_normal, get_distance, get_collider, op_Implicit)
}
OSTREL_STRUCT(LudexEngine::Physics2DModule::ContactPoint2D)
{
    // Contact points keep IDs for colliders and bodies, and only the point has a getter registered
    // here. The field list must stay in step with the 56-byte record.
    OSTREL_FIELD(point, Private)
    OSTREL_FIELD(normal, Private)
    OSTREL_FIELD(relativeVelocity, Private)
    OSTREL_FIELD(separation, Private)
    OSTREL_FIELD(normalImpulse, Private)
    OSTREL_FIELD(tangentImpulse, Private)
    OSTREL_FIELD(collider, Private)
    OSTREL_FIELD(otherCollider, Private)
    OSTREL_FIELD(rigidbody, Private)
    OSTREL_FIELD(otherRigidbody, Private)
    OSTREL_FIELD(enabled, Private)
    OSTREL_METHOD(get_point)
}
OSTREL_STRUCT(LudexEngine::Physics2DModule::JointAngleLimits2D)
{
    OSTREL_FIELD(m_LowerAngle, Private)
    OSTREL_FIELD(m_UpperAngle, Private)
    OSTREL_METHODS(set_min, set_max)
}
OSTREL_STRUCT(LudexEngine::Physics2DModule::JointMotor2D)
{
    OSTREL_FIELD(m_MotorSpeed, Private)
    OSTREL_FIELD(m_MaximumMotorForce, Private)
    OSTREL_METHODS(set_motorSpeed, set_maxMotorTorque)
}
OSTREL_STRUCT(LudexEngine::Physics2DModule::PhysicsScene2D)
{
    // The handle is the whole identity of a scene: Equals compares it and ToString prints it.
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_OVERRIDES(Equals, ToString)
    OSTREL_METHODS(Raycast, GetRayIntersection)
    OSTREL_METHOD(Linecast_Internal, Private)
    OSTREL_METHOD(Raycast_Internal, Private)
    OSTREL_METHOD(RaycastArray_Internal, Private)
    OSTREL_METHOD(RaycastList_Internal, Private)
    OSTREL_METHOD(GetRayIntersectionArray_Internal, Private)
    OSTREL_METHOD(OverlapPoint_Internal, Private)
    OSTREL_METHOD(Linecast_Internal_Injected, Private)
    OSTREL_METHOD(Raycast_Internal_Injected, Private)
    OSTREL_METHOD(RaycastArray_Internal_Injected, Private)
    OSTREL_METHOD(RaycastList_Internal_Injected, Private)
    OSTREL_METHOD(GetRayIntersectionArray_Internal_Injected, Private)
    OSTREL_METHOD(OverlapPoint_Internal_Injected, Private)
}

OSTREL_CLASS(LudexEngine::Physics2DModule::Collision2D, System::Object)
{
    // These fields are internal, not private, because the object is filled in from outside; the
    // class offers no setters. m_ReusedContacts is the source and m_LegacyContacts the cache used
    // by get_contacts.
    OSTREL_FIELD(m_Collider, Internal)
    OSTREL_FIELD(m_OtherCollider, Internal)
    OSTREL_FIELD(m_Rigidbody, Internal)
    OSTREL_FIELD(m_OtherRigidbody, Internal)
    OSTREL_FIELD(m_RelativeVelocity, Internal)
    OSTREL_FIELD(m_Enabled, Internal)
    OSTREL_FIELD(m_ContactCount, Internal)
    OSTREL_FIELD(m_ReusedContacts, Internal)
    OSTREL_FIELD(m_LegacyContacts, Internal)
    OSTREL_METHODS(get_collider, get_rigidbody, get_transform, get_gameObject, get_relativeVelocity, get_contacts)
}

// Sealed is relied on by Collision2D::get_rigidbody, which compares the exact class. Were this
// class opened for derivation, derived bodies would be reported there as null.
OSTREL_CLASS(LudexEngine::Physics2DModule::Rigidbody2D, LudexEngine::Component, Sealed)
{
    OSTREL_METHODS(get_position, set_position, get_rotation, set_rotation, MovePosition, MoveRotation,
        get_velocity, set_velocity, get_angularVelocity, set_angularVelocity, set_inertia, get_bodyType,
        set_bodyType, get_isKinematic, set_isKinematic, IsTouchingLayers)
    OSTREL_METHOD(MoveRotation_Angle, Private)
    OSTREL_OVERLOAD(AddForce, void(LudexEngine::Vector2))
    OSTREL_OVERLOAD(AddForce, void(LudexEngine::Vector2, LudexEngine::Physics2DModule::ForceMode2D))
    OSTREL_OVERLOAD(AddForceAtPosition, void(LudexEngine::Vector2, LudexEngine::Vector2))
    OSTREL_OVERLOAD(AddForceAtPosition, void(LudexEngine::Vector2, LudexEngine::Vector2,
        LudexEngine::Physics2DModule::ForceMode2D))
    OSTREL_METHOD(get_position_Injected, Private)
    OSTREL_METHOD(set_position_Injected, Private)
    OSTREL_METHOD(MovePosition_Injected, Private)
    OSTREL_METHOD(get_velocity_Injected, Private)
    OSTREL_METHOD(set_velocity_Injected, Private)
    OSTREL_METHOD(AddForce_Injected, Private)
    OSTREL_METHOD(AddForceAtPosition_Injected, Private)
}

// Not sealed, as circle and box derive from it. Lookups of colliders must therefore accept derived
// classes, which FindObjectAs does.
OSTREL_CLASS(LudexEngine::Physics2DModule::Collider2D, LudexEngine::Behaviour)
{
    OSTREL_CTOR()
    OSTREL_METHODS(set_isTrigger, set_offset)
    OSTREL_METHOD(set_offset_Injected, Private)
}
OSTREL_CLASS(LudexEngine::Physics2DModule::CircleCollider2D, LudexEngine::Physics2DModule::Collider2D, Sealed)
{
    OSTREL_METHODS(get_radius, set_radius)
}
OSTREL_CLASS(LudexEngine::Physics2DModule::BoxCollider2D, LudexEngine::Physics2DModule::Collider2D, Sealed)
{
    OSTREL_METHOD(set_size)
    OSTREL_METHOD(set_size_Injected, Private)
}

// The base of a chain: anchored joints derive from it, and hinge and wheel joints derive from
// those, so a connected body and break force can be set on each of them.
OSTREL_CLASS(LudexEngine::Physics2DModule::Joint2D, LudexEngine::Behaviour)
{
    OSTREL_METHODS(set_connectedBody, set_breakForce, get_reactionForce)
    OSTREL_METHOD(get_reactionForce_Injected, Private)
}
OSTREL_CLASS(LudexEngine::Physics2DModule::AnchoredJoint2D, LudexEngine::Physics2DModule::Joint2D)
{
    OSTREL_METHOD(set_anchor)
    OSTREL_METHOD(set_anchor_Injected, Private)
}
OSTREL_CLASS(LudexEngine::Physics2DModule::HingeJoint2D, LudexEngine::Physics2DModule::AnchoredJoint2D, Sealed)
{
    OSTREL_METHODS(set_limits, get_jointAngle)
    OSTREL_METHOD(set_limits_Injected, Private)
}
OSTREL_CLASS(LudexEngine::Physics2DModule::WheelJoint2D, LudexEngine::Physics2DModule::AnchoredJoint2D, Sealed)
{
    OSTREL_METHODS(set_useMotor, set_motor, get_jointSpeed)
    OSTREL_METHOD(set_motor_Injected, Private)
}

OSTREL_CLASS(LudexEngine::Physics2DModule::Physics2D, System::Object, Sealed)
{
    // Registered as a constant and not as a field, so it has a value but no storage. It is the
    // mask used by each overload that takes none.
    ostrel_b.Literal("DefaultRaycastLayers", LudexEngine::Physics2D::DefaultRaycastLayers);
    // The list created by _cctor, which is registered on the next line as the static constructor.
    OSTREL_FIELD(m_LastDisabledRigidbody2D, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(get_defaultPhysicsScene, get_queriesHitTriggers, IgnoreLayerCollision, Linecast)
    OSTREL_METHOD(IgnoreLayerCollision_Internal, Private)
    OSTREL_STATIC_OVERLOAD(Raycast, LudexEngine::RaycastHit2D(LudexEngine::Vector2, LudexEngine::Vector2))
    OSTREL_STATIC_OVERLOAD(Raycast, LudexEngine::RaycastHit2D(LudexEngine::Vector2, LudexEngine::Vector2, float))
    OSTREL_STATIC_OVERLOAD(Raycast,
        LudexEngine::RaycastHit2D(LudexEngine::Vector2, LudexEngine::Vector2, float, int32_t))
    OSTREL_STATIC_OVERLOAD(Raycast,
        LudexEngine::RaycastHit2D(LudexEngine::Vector2, LudexEngine::Vector2, float, int32_t, float))
    OSTREL_STATIC_OVERLOAD(Raycast,
        LudexEngine::RaycastHit2D(LudexEngine::Vector2, LudexEngine::Vector2, float, int32_t, float, float))
    OSTREL_STATIC_OVERLOAD(Raycast, int32_t(LudexEngine::Vector2, LudexEngine::Vector2, LudexEngine::ContactFilter2D,
        ostrel::Array<LudexEngine::RaycastHit2D>*))
    OSTREL_STATIC_OVERLOAD(Raycast, int32_t(LudexEngine::Vector2, LudexEngine::Vector2, LudexEngine::ContactFilter2D,
        ostrel::Array<LudexEngine::RaycastHit2D>*, float))
    OSTREL_STATIC_OVERLOAD(Raycast, int32_t(LudexEngine::Vector2, LudexEngine::Vector2, LudexEngine::ContactFilter2D,
        System::Collections::Generic::List<LudexEngine::RaycastHit2D>*, float))
    OSTREL_STATIC_OVERLOAD(GetRayIntersectionAll, ostrel::Array<LudexEngine::RaycastHit2D>*(LudexEngine::Ray))
    OSTREL_STATIC_OVERLOAD(GetRayIntersectionAll,
        ostrel::Array<LudexEngine::RaycastHit2D>*(LudexEngine::Ray, float))
    OSTREL_STATIC_OVERLOAD(GetRayIntersectionAll,
        ostrel::Array<LudexEngine::RaycastHit2D>*(LudexEngine::Ray, float, int32_t))
    OSTREL_STATIC_OVERLOAD(GetRayIntersectionArray,
        int32_t(LudexEngine::Ray, ostrel::Array<LudexEngine::RaycastHit2D>*))
    OSTREL_STATIC_OVERLOAD(GetRayIntersectionArray,
        int32_t(LudexEngine::Ray, ostrel::Array<LudexEngine::RaycastHit2D>*, float))
    OSTREL_STATIC_OVERLOAD(GetRayIntersectionArray,
        int32_t(LudexEngine::Ray, ostrel::Array<LudexEngine::RaycastHit2D>*, float, int32_t))
    OSTREL_METHOD(GetRayIntersectionAll_Internal, Private)
    OSTREL_METHODS(OverlapPoint, OverlapPointAll, OverlapCircleAll)
    OSTREL_METHOD(OverlapPointAll_Internal, Private)
    OSTREL_METHOD(OverlapCircleAll_Internal, Private)
    OSTREL_METHOD(GetRayIntersectionAll_Internal_Injected, Private)
    OSTREL_METHOD(OverlapPointAll_Internal_Injected, Private)
    OSTREL_METHOD(OverlapCircleAll_Internal_Injected, Private)
}

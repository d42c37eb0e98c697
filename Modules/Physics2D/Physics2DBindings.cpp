// The native halves of the 2D physics internal calls: the scene queries, the settings' script
// members, and the members of Rigidbody2D, the colliders and the joints. Each checks its receiver
// first (a null or destroyed one raises an empty NullReferenceException), then its arguments.
#include <cstring>

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/WheelJoint2D.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Mono/MonoManager.h"
#include "artifacts/iOS/codegenerator/Physics2DScriptingClasses.h"

namespace
{
    // The managed List`1 a list query fills: items at 16, size at 24, version at 28.
    struct ManagedHitList2D
    {
        // Stands for the managed object header and is not read or written here. The fields after
        // it must keep this order and these sizes, because RaycastList casts a managed list
        // straight to this struct.
        uint8_t header[16];
        ScriptingArrayPtr items;
        int32_t size;
        int32_t version;
    };

    // Finds the managed element class for hit arrays. The assembly is checked before the class
    // table is read, and a missing assembly and a missing class end in the same exception. Callers
    // hand the result to NewArray without a null test of their own.
    ScriptingClassPtr RaycastHit2DClassOrRaise()
    {
        ScriptingClassPtr klass = GetScriptingManager().IsAssemblyLoaded("LudexEngine.Physics2DModule.dll")
            ? GetPhysics2DScriptingClasses().raycastHit2D
            : nullptr;
        if (klass == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        return klass;
    }

    // A new managed RaycastHit2D array holding the hits.
    ScriptingArrayPtr MarshalRaycastHit2DArray(const dynamic_array<RaycastHit2D>& hits)
    {
        ScriptingClassPtr klass = RaycastHit2DClassOrRaise();
        // The array has exactly one element per hit, so no hits gives an empty array, not null.
        ScriptingArrayPtr array = ScriptingApi::NewArray(klass, int32_t(sizeof(RaycastHit2D)), intptr_t(hits.size()));
        // Skipped when empty, as there is no element 0 to take the address of. The copy is
        // bytewise, so the native RaycastHit2D must have the same size and field layout as the
        // managed struct.
        if (!hits.empty())
            std::memcpy(ScriptingArrayElementPtr(array, int32_t(sizeof(RaycastHit2D)), 0), hits.data(),
                hits.size() * sizeof(RaycastHit2D));
        return array;
    }

    // A new managed Collider2D array holding the colliders' wrappers.
    ScriptingArrayPtr MarshalCollider2DArray(const dynamic_array<Collider2D*>& colliders)
    {
        // Elements here are object references, so the native pointers have to be converted to
        // wrappers and cannot be copied bytewise like the hits.
        return NativeObjectsToScriptingArray<Collider2D>(colliders.data(), colliders.size());
    }

    // Copies hits into a managed RaycastHit2D array, up to its length; the number copied.
    int32_t CopyHitsIntoArray(const dynamic_array<RaycastHit2D>& hits, ScriptingArrayPtr results)
    {
        // A length below zero is turned into 0 before the cast, since a negative number cast to
        // size_t would become huge and pass as room for all hits. With 5 hits and length 3, 3 are
        // copied; with 2 hits and length 3, 2 are copied and the third element keeps its old
        // contents.
        const intptr_t length = ScriptingApi::ArrayLength(results);
        const size_t count = hits.size() < size_t(length > 0 ? length : 0)
            ? hits.size()
            : size_t(length > 0 ? length : 0);
        if (count > 0)
            std::memcpy(ScriptingArrayElementPtr(results, int32_t(sizeof(RaycastHit2D)), 0), hits.data(),
                count * sizeof(RaycastHit2D));
        // The number copied, not the number found, so a full array does not tell the script
        // whether more hits existed.
        return int32_t(count);
    }

    // ---- LudexEngine.PhysicsScene2D -------------------------------------------------------------

    void PhysicsScene2D_Linecast_Internal_Injected(const int32_t* scene, const Vector2f* start, const Vector2f* end,
        const ContactFilter2D* filter, RaycastHit2D* result)
    {
        *result = PhysicsQuery2D::Linecast(*scene, *start, *end, *filter);
    }
    // Structs cross the managed boundary by pointer, both the arguments and the result slot, while
    // plain numbers such as the distance go by value.
    void PhysicsScene2D_Raycast_Internal_Injected(const int32_t* scene, const Vector2f* origin,
        const Vector2f* direction, float distance, const ContactFilter2D* filter, RaycastHit2D* result)
    {
        *result = PhysicsQuery2D::Raycast(*scene, *origin, *direction, distance, *filter);
    }
    int32_t PhysicsScene2D_RaycastArray_Internal_Injected(const int32_t* scene, const Vector2f* origin,
        const Vector2f* direction, float distance, const ContactFilter2D* filter, ScriptingArrayPtr results)
    {
        // Tested before the query runs, so a null array costs no physics work and is reported
        // under the script's parameter name.
        if (results == nullptr)
            Scripting::RaiseArgumentNullException("results");
        // All hits are gathered in temporary memory first and cut to the array's length
        // afterwards. A short array therefore limits what is returned, not what is searched.
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        PhysicsQuery2D::RaycastAll(PhysicsQuery2D::FindScene(*scene), *origin, *direction, distance, *filter, nullptr,
            false, hits);
        return CopyHitsIntoArray(hits, results);
    }
    // Unlike the array variant, this one makes room for all hits: the list's backing array is
    // replaced when too small, and the return value is the full hit count.
    int32_t PhysicsScene2D_RaycastList_Internal_Injected(const int32_t* scene, const Vector2f* origin,
        const Vector2f* direction, float distance, const ContactFilter2D* filter, ScriptingObjectPtr results)
    {
        if (results == nullptr)
            Scripting::RaiseArgumentNullException("results");
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        PhysicsQuery2D::RaycastAll(PhysicsQuery2D::FindScene(*scene), *origin, *direction, distance, *filter, nullptr,
            false, hits);
        ManagedHitList2D* list = reinterpret_cast<ManagedHitList2D*>(results);
        // Grows only when needed, and then to the exact count. A list with room for 4 that
        // receives 6 hits gets a new array of 6; a later query with 2 hits keeps that array and
        // sets the size to 2.
        if (ScriptingApi::ArrayLength(list->items) < intptr_t(hits.size()))
        {
            // The old elements are not carried over, because the hits replace the list's contents
            // from index 0.
            ScriptingArrayPtr grown = ScriptingApi::NewArray(RaycastHit2DClassOrRaise(), int32_t(sizeof(RaycastHit2D)),
                intptr_t(hits.size()));
            // The field belongs to a managed object, so the reference is stored through the
            // scripting API and not by plain assignment.
            ScriptingApi::StoreReference(&list->items, grown);
        }
        // The backing array now holds at least as many elements as there are hits, so the copy
        // cuts nothing off.
        CopyHitsIntoArray(hits, list->items);
        // Set by hand because the list's own methods are bypassed. Elements beyond the new size
        // stay in the backing array but are outside the list.
        list->size = int32_t(hits.size());
        // Managed list enumerators compare this number and throw when it changed, so a foreach
        // running over the list notices the refill.
        ++list->version;
        return list->size;
    }
    // The ray is three-dimensional and filtered by a layer mask alone, not by a ContactFilter2D.
    // The results are cut to the array's length as in RaycastArray.
    int32_t PhysicsScene2D_GetRayIntersectionArray_Internal_Injected(const int32_t* scene, const Vector3f* origin,
        const Vector3f* direction, float distance, int32_t layerMask, ScriptingArrayPtr results)
    {
        if (results == nullptr)
            Scripting::RaiseArgumentNullException("results");
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        PhysicsQuery2D::GetRayIntersectionAll(*scene, *origin, *direction, distance, layerMask, hits);
        return CopyHitsIntoArray(hits, results);
    }
    ScriptingObjectPtr PhysicsScene2D_OverlapPoint_Internal_Injected(const int32_t* scene, const Vector2f* point,
        const ContactFilter2D* filter)
    {
        // The query's result goes to the wrapper lookup as it is; a miss gets no separate handling
        // here.
        return Scripting::GetManagedWrapper(PhysicsQuery2D::OverlapPoint(*scene, *point, *filter));
    }

    // ---- LudexEngine.Physics2D ------------------------------------------------------------------

    bool Physics2D_get_queriesHitTriggers()
    {
        const Physics2DSettings* settings = GetPhysics2DSettings();
        // Without a settings object the answer is false.
        return settings && settings->GetQueriesHitTriggers();
    }
    void Physics2D_IgnoreLayerCollision_Internal(int32_t layer1, int32_t layer2, uint8_t ignore)
    {
        // Without a settings object the call does nothing and raises no error. The layer numbers
        // are passed on without a range check here.
        if (Physics2DSettings* settings = GetPhysics2DSettings())
            settings->IgnoreLayerCollision(layer1, layer2, ignore != 0);
    }
    // Allocates a managed array sized to the result on every call, so nothing is cut off. The
    // array variant of the same query instead fills storage the script can reuse.
    ScriptingArrayPtr Physics2D_GetRayIntersectionAll_Internal_Injected(const int32_t* scene, const Vector3f* origin,
        const Vector3f* direction, float distance, int32_t layerMask)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        PhysicsQuery2D::GetRayIntersectionAll(*scene, *origin, *direction, distance, layerMask, hits);
        return MarshalRaycastHit2DArray(hits);
    }
    ScriptingArrayPtr Physics2D_OverlapPointAll_Internal_Injected(const int32_t* scene, const Vector2f* point,
        const ContactFilter2D* filter)
    {
        // Collects native pointers first and converts them to wrappers only once the query has
        // finished and the count is known.
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        PhysicsQuery2D::OverlapPointAll(*scene, *point, *filter, colliders);
        return MarshalCollider2DArray(colliders);
    }
    ScriptingArrayPtr Physics2D_OverlapCircleAll_Internal_Injected(const int32_t* scene, const Vector2f* point,
        float radius, const ContactFilter2D* filter)
    {
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        PhysicsQuery2D::OverlapCircleAll(*scene, *point, radius, *filter, colliders);
        return MarshalCollider2DArray(colliders);
    }

    // ---- LudexEngine.Rigidbody2D ----------------------------------------------------------------

    void Rigidbody2D_get_position_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = ManagedSelf<Rigidbody2D>(self).GetReference().GetPosition();
    }
    void Rigidbody2D_set_position_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        ManagedSelf<Rigidbody2D>(self).GetReference().SetPosition(*value);
    }
    // A float fits in the return value, so there is no result pointer as there is for the Vector2f
    // getters.
    float Rigidbody2D_get_rotation(ScriptingObjectPtr self)
    {
        return ManagedSelf<Rigidbody2D>(self).GetReference().GetRotation();
    }
    void Rigidbody2D_set_rotation(ScriptingObjectPtr self, float value)
    {
        ManagedSelf<Rigidbody2D>(self).GetReference().SetRotation(value);
    }
    void Rigidbody2D_MovePosition_Injected(ScriptingObjectPtr self, const Vector2f* position)
    {
        // Calls MovePosition, a separate path from the position setter's SetPosition; the two
        // bindings must not be merged.
        ManagedSelf<Rigidbody2D>(self).GetReference().MovePosition(*position);
    }
    void Rigidbody2D_MoveRotation_Angle(ScriptingObjectPtr self, float angle)
    {
        ManagedSelf<Rigidbody2D>(self).GetReference().MoveRotation(angle);
    }
    void Rigidbody2D_get_velocity_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = ManagedSelf<Rigidbody2D>(self).GetReference().GetVelocity();
    }
    void Rigidbody2D_set_velocity_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        ManagedSelf<Rigidbody2D>(self).GetReference().SetVelocity(*value);
    }
    float Rigidbody2D_get_angularVelocity(ScriptingObjectPtr self)
    {
        return ManagedSelf<Rigidbody2D>(self).GetReference().GetAngularVelocity();
    }
    void Rigidbody2D_set_angularVelocity(ScriptingObjectPtr self, float value)
    {
        ManagedSelf<Rigidbody2D>(self).GetReference().SetAngularVelocity(value);
    }
    void Rigidbody2D_set_inertia(ScriptingObjectPtr self, float value)
    {
        // The value is forwarded as given; any limits on it have to come from SetInertia.
        ManagedSelf<Rigidbody2D>(self).GetReference().SetInertia(value);
    }
    int32_t Rigidbody2D_get_bodyType(ScriptingObjectPtr self)
    {
        // The body type crosses the boundary as a plain integer in both directions, so the managed
        // enum's values must match the native ones.
        return ManagedSelf<Rigidbody2D>(self).GetReference().GetBodyType();
    }
    void Rigidbody2D_set_bodyType(ScriptingObjectPtr self, int32_t value)
    {
        // Script changes pass false as the second argument, and the integer is not checked against
        // the known body types here.
        ManagedSelf<Rigidbody2D>(self).GetReference().SetBodyType(value, false);
    }
    bool Rigidbody2D_IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask)
    {
        return ManagedSelf<Rigidbody2D>(self).GetReference().IsTouchingLayers(layerMask);
    }
    void Rigidbody2D_AddForce_Injected(ScriptingObjectPtr self, const Vector2f* force, int32_t mode)
    {
        // The force mode is passed on as a raw integer; the binding neither converts nor checks
        // it.
        ManagedSelf<Rigidbody2D>(self).GetReference().AddForce(*force, mode);
    }
    void Rigidbody2D_AddForceAtPosition_Injected(ScriptingObjectPtr self, const Vector2f* force,
        const Vector2f* position, int32_t mode)
    {
        // Force comes before position in both the binding and the native call. Both are Vector2f,
        // so the compiler would not notice a swap.
        ManagedSelf<Rigidbody2D>(self).GetReference().AddForceAtPosition(*force, *position, mode);
    }

    // ---- the colliders --------------------------------------------------------------------------

    void Collider2D_set_isTrigger(ScriptingObjectPtr self, uint8_t value)
    {
        // The managed bool arrives as a byte; comparing it with 0 makes every nonzero value true.
        ManagedSelf<Collider2D>(self).GetReference().SetIsTrigger(value != 0);
    }
    void Collider2D_set_offset_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        ManagedSelf<Collider2D>(self).GetReference().SetOffset(*value);
    }
    float CircleCollider2D_get_radius(ScriptingObjectPtr self)
    {
        return ManagedSelf<CircleCollider2D>(self).GetReference().GetRadius();
    }
    void CircleCollider2D_set_radius(ScriptingObjectPtr self, float value)
    {
        // No clamping here: a negative or NaN radius reaches SetRadius unchanged.
        ManagedSelf<CircleCollider2D>(self).GetReference().SetRadius(value);
    }
    void BoxCollider2D_set_size_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        ManagedSelf<BoxCollider2D>(self).GetReference().SetSize(*value);
    }

    // ---- the joints -----------------------------------------------------------------------------

    void Joint2D_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
    {
        // The receiver is resolved in its own statement, so a destroyed joint raises before the
        // body argument is looked at.
        Joint2D& joint = ManagedSelf<Joint2D>(self).GetReference();
        // The body travels as an instance ID, and 0 selects the ground body. SetConnectedBody
        // resolves the ID again, and when it refuses a body, for instance one from another physics
        // scene, it logs a warning and keeps the old connection instead of raising an exception.
        joint.SetConnectedBody(Scripting::GetInstanceIDFromScriptingWrapper(body));
    }
    void Joint2D_set_breakForce(ScriptingObjectPtr self, float value)
    {
        // Odd values are handled by the setter: NaN turns breaking by force off, and -1 becomes 0.
        // The joint is relinked in the breakable list but not re-created.
        ManagedSelf<Joint2D>(self).GetReference().SetBreakForce(value);
    }
    void Joint2D_get_reactionForce_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = ManagedSelf<Joint2D>(self).GetReference().GetReactionForceForScripts();
    }
    void AnchoredJoint2D_set_anchor_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        // SetAnchor is virtual, so a derived joint's override is reached through this one binding.
        // The base version re-creates a live joint.
        ManagedSelf<AnchoredJoint2D>(self).GetReference().SetAnchor(*value);
    }
    void HingeJoint2D_set_limits_Injected(ScriptingObjectPtr self, const JointAngleLimits2D* value)
    {
        // The managed struct is read in place as a JointAngleLimits2D, so both sides must keep the
        // lower angle first and the upper one second.
        ManagedSelf<HingeJoint2D>(self).GetReference().SetLimits(*value);
    }
    float HingeJoint2D_get_jointAngle(ScriptingObjectPtr self)
    {
        // In degrees, and 0 while there is no Box2D joint, which a script cannot tell from a real
        // angle of 0.
        return ManagedSelf<HingeJoint2D>(self).GetReference().GetJointAngle();
    }
    void WheelJoint2D_set_useMotor(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<WheelJoint2D>(self).GetReference().SetUseMotor(value != 0);
    }
    void WheelJoint2D_set_motor_Injected(ScriptingObjectPtr self, const JointMotor2D* value)
    {
        // Uses the same JointMotor2D struct as the hinge, speed first and maximum force second, so
        // a change to its fields affects both joint types and the managed struct.
        ManagedSelf<WheelJoint2D>(self).GetReference().SetMotor(*value);
    }
    float WheelJoint2D_get_jointSpeed(ScriptingObjectPtr self)
    {
        return ManagedSelf<WheelJoint2D>(self).GetReference().GetJointSpeed();
    }
}

// Builds the function name from its two arguments: (Rigidbody2D, get_rotation) registers
// &Rigidbody2D_get_rotation under LudexEngine_Rigidbody2D. A function must therefore be named
// Class_member exactly, or its line does not compile.
#define LUDEX_PHYSICS2D_BINDING(Class, member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_##Class, member, &Class##_##member)

// The functions above have internal linkage, so other code reaches them only through the addresses
// registered here. A new binding needs both its function and a line in this list.
LUDEX_PHYSICS2D_BINDING(PhysicsScene2D, Linecast_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(PhysicsScene2D, Raycast_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(PhysicsScene2D, RaycastArray_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(PhysicsScene2D, RaycastList_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(PhysicsScene2D, GetRayIntersectionArray_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(PhysicsScene2D, OverlapPoint_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(Physics2D, get_queriesHitTriggers)
LUDEX_PHYSICS2D_BINDING(Physics2D, IgnoreLayerCollision_Internal)
LUDEX_PHYSICS2D_BINDING(Physics2D, GetRayIntersectionAll_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(Physics2D, OverlapPointAll_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(Physics2D, OverlapCircleAll_Internal_Injected)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, get_position_Injected)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, set_position_Injected)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, get_rotation)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, set_rotation)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, MovePosition_Injected)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, MoveRotation_Angle)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, get_velocity_Injected)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, set_velocity_Injected)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, get_angularVelocity)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, set_angularVelocity)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, set_inertia)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, get_bodyType)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, set_bodyType)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, IsTouchingLayers)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, AddForce_Injected)
LUDEX_PHYSICS2D_BINDING(Rigidbody2D, AddForceAtPosition_Injected)
LUDEX_PHYSICS2D_BINDING(Collider2D, set_isTrigger)
LUDEX_PHYSICS2D_BINDING(Collider2D, set_offset_Injected)
LUDEX_PHYSICS2D_BINDING(CircleCollider2D, get_radius)
LUDEX_PHYSICS2D_BINDING(CircleCollider2D, set_radius)
LUDEX_PHYSICS2D_BINDING(BoxCollider2D, set_size_Injected)
LUDEX_PHYSICS2D_BINDING(Joint2D, set_connectedBody)
LUDEX_PHYSICS2D_BINDING(Joint2D, set_breakForce)
LUDEX_PHYSICS2D_BINDING(Joint2D, get_reactionForce_Injected)
LUDEX_PHYSICS2D_BINDING(AnchoredJoint2D, set_anchor_Injected)
LUDEX_PHYSICS2D_BINDING(HingeJoint2D, set_limits_Injected)
LUDEX_PHYSICS2D_BINDING(HingeJoint2D, get_jointAngle)
LUDEX_PHYSICS2D_BINDING(WheelJoint2D, set_useMotor)
LUDEX_PHYSICS2D_BINDING(WheelJoint2D, set_motor_Injected)
LUDEX_PHYSICS2D_BINDING(WheelJoint2D, get_jointSpeed)

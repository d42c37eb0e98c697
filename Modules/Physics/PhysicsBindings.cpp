// The native halves of the 3D physics internal calls: the body's velocities, pose, moves and
// forces, the colliders' switches, the character controller, the box's centre and size, and the
// scene queries. Component calls check their receiver first (a null or destroyed one raises an
// empty NullReferenceException); the queries run on the physics manager's query object.
#include <cstring>

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "artifacts/iOS/codegenerator/PhysicsScriptingClasses.h"

namespace
{
    // The assembly that the hit array's element class is looked up in; the name has to match the
    // one the scripting side loads.
    const char* const kPhysicsModuleAssembly = "LudexEngine.PhysicsModule.dll";

    // Queries without a manager find nothing.
    const PhysicsQuery* Query()
    {
        // The manager is fetched again on each call, so a manager that is gone or replaced is
        // noticed at once. The returned pointer points into the manager and should not be kept
        // beyond the call that asked for it.
        const PhysicsManager* manager = GetPhysicsManager();
        return manager ? &manager->GetPhysicsQuery() : nullptr;
    }

    // ---- LudexEngine.Rigidbody ------------------------------------------------------------------

    void Rigidbody_get_velocity_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<Rigidbody>(self).GetReference().GetVelocity();
    }
    // Vectors and rotations cross the boundary by address in both directions: setters read through
    // the pointer, getters write through it. Neither is tested for null here, so the managed side
    // must pass the address of a real value.
    void Rigidbody_set_velocity_Injected(ScriptingObjectPtr self, const Vector3f* value)
    {
        ManagedSelf<Rigidbody>(self).GetReference().SetVelocity(*value);
    }
    void Rigidbody_get_angularVelocity_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<Rigidbody>(self).GetReference().GetAngularVelocity();
    }
    void Rigidbody_set_angularVelocity_Injected(ScriptingObjectPtr self, const Vector3f* value)
    {
        ManagedSelf<Rigidbody>(self).GetReference().SetAngularVelocity(*value);
    }
    // Managed booleans arrive as one byte. Comparing with zero makes any nonzero byte count as
    // true, so 1 and 255 both switch gravity on.
    void Rigidbody_set_useGravity(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<Rigidbody>(self).GetReference().SetUseGravity(value != 0);
    }
    void Rigidbody_set_isKinematic(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<Rigidbody>(self).GetReference().SetIsKinematic(value != 0);
    }
    void Rigidbody_get_position_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<Rigidbody>(self).GetReference().GetPosition();
    }
    void Rigidbody_set_position_Injected(ScriptingObjectPtr self, const Vector3f* value)
    {
        ManagedSelf<Rigidbody>(self).GetReference().SetPosition(*value);
    }
    void Rigidbody_get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* result)
    {
        *result = ManagedSelf<Rigidbody>(self).GetReference().GetRotation();
    }
    void Rigidbody_set_rotation_Injected(ScriptingObjectPtr self, const Quaternionf* value)
    {
        ManagedSelf<Rigidbody>(self).GetReference().SetRotation(*value);
    }
    // The target goes to MovePosition and not to SetPosition, so the two managed calls stay
    // distinct down to the body.
    void Rigidbody_MovePosition_Injected(ScriptingObjectPtr self, const Vector3f* position)
    {
        ManagedSelf<Rigidbody>(self).GetReference().MovePosition(*position);
    }
    void Rigidbody_MoveRotation_Injected(ScriptingObjectPtr self, const Quaternionf* rotation)
    {
        ManagedSelf<Rigidbody>(self).GetReference().MoveRotation(*rotation);
    }
    // The mode is handed on as the plain integer it came as; no range check happens here, so
    // AddForce has to cope with any value.
    void Rigidbody_AddForce_Injected(ScriptingObjectPtr self, const Vector3f* force, int32_t mode)
    {
        ManagedSelf<Rigidbody>(self).GetReference().AddForce(*force, mode);
    }

    // ---- LudexEngine.Collider -------------------------------------------------------------------

    uint8_t Collider_get_enabled(ScriptingObjectPtr self)
    {
        // The result is written out as exactly 0 or 1, because the managed side reads a single
        // byte.
        return ManagedSelf<Collider>(self).GetReference().GetEnabled() ? 1 : 0;
    }
    void Collider_set_enabled(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<Collider>(self).GetReference().SetEnabled(value != 0);
    }
    void Collider_set_isTrigger(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<Collider>(self).GetReference().SetIsTrigger(value != 0);
    }

    // ---- LudexEngine.CharacterController --------------------------------------------------------

    int32_t CharacterController_Move_Injected(ScriptingObjectPtr self, const Vector3f* motion)
    {
        // Move's integer result goes back unchanged. A script that wants flags later, without
        // moving again, reads them through get_collisionFlags.
        return ManagedSelf<CharacterController>(self).GetReference().Move(*motion);
    }
    void CharacterController_get_velocity_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<CharacterController>(self).GetReference().GetVelocity();
    }
    int32_t CharacterController_get_collisionFlags(ScriptingObjectPtr self)
    {
        return ManagedSelf<CharacterController>(self).GetReference().GetCollisionFlags();
    }

    // ---- LudexEngine.BoxCollider ----------------------------------------------------------------

    void BoxCollider_get_center_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<BoxCollider>(self).GetReference().GetCenter();
    }
    void BoxCollider_set_center_Injected(ScriptingObjectPtr self, const Vector3f* value)
    {
        ManagedSelf<BoxCollider>(self).GetReference().SetCenter(*value);
    }
    void BoxCollider_set_size_Injected(ScriptingObjectPtr self, const Vector3f* value)
    {
        ManagedSelf<BoxCollider>(self).GetReference().SetSize(*value);
    }

    // ---- LudexEngine.PhysicsScene and LudexEngine.Physics ---------------------------------------

    uint8_t PhysicsScene_Internal_RaycastTest_Injected(const int32_t* scene, const Ray* ray, float maxDistance,
        int32_t layerMask, int32_t queryTriggerInteraction)
    {
        // Without a manager the && stops before the call and the answer is 0. The signed layer
        // mask is cast bit for bit: -1 from a script becomes 0xFFFFFFFF, which has the bits of all
        // 32 layers set.
        const PhysicsQuery* query = Query();
        return query && query->RaycastTest(*scene, *ray, maxDistance, uint32_t(layerMask), queryTriggerInteraction)
            ? 1
            : 0;
    }
    // The hit record belongs to the caller and is passed to the query by reference. When there is
    // no manager nothing is written to it, so callers must go by the returned 0 or 1 and not by
    // the record's contents.
    uint8_t PhysicsScene_Internal_Raycast_Injected(const int32_t* scene, const Ray* ray, float maxDistance,
        RaycastHit* hit, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        const PhysicsQuery* query = Query();
        return query && query->Raycast(*scene, *ray, maxDistance, *hit, uint32_t(layerMask), queryTriggerInteraction)
            ? 1
            : 0;
    }
    int32_t PhysicsScene_Internal_RaycastNonAlloc_Injected(const int32_t* scene, const Ray* ray,
        ScriptingArrayPtr results, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        // This test comes before the manager lookup, so a null array raises even when there is no
        // manager to query.
        if (results == nullptr)
            Scripting::RaiseArgumentNullException("raycastHits");
        const PhysicsQuery* query = Query();
        const intptr_t length = ScriptingApi::ArrayLength(results);
        // An empty array is a valid argument and gives 0. Leaving here also means that the address
        // of element 0 is not taken in an array that has no such element.
        if (!query || length <= 0)
            return 0;
        // The query writes straight into the managed array's storage, with its length as the room
        // available: an array of 8 passes 8. This works only while the native RaycastHit has the
        // same size and field layout as the managed struct.
        RaycastHit* hits = static_cast<RaycastHit*>(ScriptingArrayElementPtr(results, int32_t(sizeof(RaycastHit)), 0));
        return query->RaycastNonAlloc(*scene, *ray, hits, int32_t(length), maxDistance, uint32_t(layerMask),
            queryTriggerInteraction);
    }
    void Physics_get_defaultPhysicsScene_Injected(int32_t* result)
    {
        // Handle 0 stands in when there is no manager, so the result is written on both paths.
        const PhysicsManager* manager = GetPhysicsManager();
        *result = manager ? manager->GetDefaultPhysicsSceneHandle() : 0;
    }
    ScriptingArrayPtr Physics_Internal_RaycastAll_Injected(const int32_t* scene, const Ray* ray, float maxDistance,
        int32_t layerMask, int32_t queryTriggerInteraction)
    {
        // Hits are gathered in a temporary list first, because the managed array needs its length
        // when it is created. Without a manager the list stays empty and the script gets an array
        // of length 0, not null.
        dynamic_array<RaycastHit> hits(kMemTempAlloc);
        if (const PhysicsQuery* query = Query())
            query->RaycastAll(*scene, *ray, maxDistance, uint32_t(layerMask), queryTriggerInteraction, hits);
        ScriptingClassPtr klass = Scripting::FindClassInAssembly(kPhysicsModuleAssembly, "LudexEngine", "RaycastHit");
        // Without the element class no array can be typed, so this raises even if the query found
        // nothing.
        if (klass == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        ScriptingArrayPtr array = ScriptingApi::NewArray(klass, int32_t(sizeof(RaycastHit)), intptr_t(hits.size()));
        // All hits are copied as one block: 3 hits copy 3 * sizeof(RaycastHit) bytes. A block copy
        // does not go through StoreReference, so RaycastHit must remain plain data with no managed
        // references. The test skips an empty list, for which neither side has a first element.
        if (!hits.empty())
            std::memcpy(ScriptingArrayElementPtr(array, int32_t(sizeof(RaycastHit)), 0), hits.data(),
                hits.size() * sizeof(RaycastHit));
        return array;
    }
    ScriptingArrayPtr Physics_OverlapSphere_Internal_Injected(const int32_t* scene, const Vector3f* position,
        float radius, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        // The query yields native collider pointers, which are turned into a managed array at the
        // end. With no manager the conversion gets a count of 0.
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        if (const PhysicsQuery* query = Query())
            query->OverlapSphere(*scene, *position, radius, uint32_t(layerMask), queryTriggerInteraction, colliders);
        return NativeObjectsToScriptingArray<Collider>(colliders.data(), colliders.size());
    }
}

namespace
{
    // The field of the object's class by name, as an address in the object; null when missing.
    char* FieldAddress(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
    {
        // Adding the field's offset to the object's address gives a raw pointer into the object.
        // Use it at once and do not store it, since it does nothing to keep the object alive.
        ScriptingFieldPtr field = ScriptingApi::ClassFindField(klass, name);
        return field ? reinterpret_cast<char*>(object) + ScriptingApi::FieldOffset(field) : nullptr;
    }

    // Copies a plain value byte by byte into the named field and skips a field that is missing. T
    // must have the size and layout of the managed field, and must not be an object reference:
    // those go through StoreReference.
    template<class T>
    void WriteField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
    {
        if (char* at = FieldAddress(object, klass, name))
            std::memcpy(at, &value, sizeof(T));
    }
}

// Builds the managed object that describes a controller's hit. It returns null when the module's
// assembly is not loaded, when its class is missing or when the object cannot be made, so callers
// have to test the result.
ScriptingObjectPtr CreateScriptControllerColliderHit(const ControllerColliderHit& hit)
{
    // The assembly is tested before the class table is read, so the table is consulted only when
    // its module is loaded.
    ScriptingClassPtr klass = GetScriptingManager().IsAssemblyLoaded("LudexEngine.PhysicsModule.dll")
        ? GetPhysicsScriptingClasses().controllerColliderHit
        : nullptr;
    ScriptingObjectPtr object = klass ? ScriptingApi::NewObject(klass) : nullptr;
    if (!object)
        return nullptr;
    // The holder stays in scope until the return, so the new object is held while the wrappers
    // below are fetched.
    ScriptingObjectHolder held(object);
    if (char* at = FieldAddress(object, klass, "m_Controller"))
        ScriptingApi::StoreReference(at, Scripting::GetManagedWrapper(hit.controller));
    // A hit may have no collider, and the field then gets null. The controller has no such test
    // above and is expected to be set.
    if (char* at = FieldAddress(object, klass, "m_Collider"))
        ScriptingApi::StoreReference(at, hit.collider ? Scripting::GetManagedWrapper(hit.collider) : nullptr);
    WriteField(object, klass, "m_Point", hit.point);
    WriteField(object, klass, "m_Normal", hit.normal);
    WriteField(object, klass, "m_MoveDirection", hit.moveDirection);
    WriteField(object, klass, "m_MoveLength", hit.moveLength);
    WriteField(object, klass, "m_Push", hit.push);
    return held.Get();
}

// Builds both names by token pasting: (Rigidbody, get_velocity_Injected) registers member
// get_velocity_Injected of LudexEngine_Rigidbody with the address of
// Rigidbody_get_velocity_Injected. The functions above must therefore be named Class_member.
#define LUDEX_PHYSICS_BINDING(Class, member) LUDEX_BINDING_REGISTRATION(LudexEngine_##Class, member, &Class##_##member)

// The functions sit in an unnamed namespace, so these lines are how they become reachable from
// outside. A new binding needs both its function and a line here.
LUDEX_PHYSICS_BINDING(Rigidbody, get_velocity_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, set_velocity_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, get_angularVelocity_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, set_angularVelocity_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, set_useGravity)
LUDEX_PHYSICS_BINDING(Rigidbody, set_isKinematic)
LUDEX_PHYSICS_BINDING(Rigidbody, get_position_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, set_position_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, get_rotation_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, set_rotation_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, MovePosition_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, MoveRotation_Injected)
LUDEX_PHYSICS_BINDING(Rigidbody, AddForce_Injected)
LUDEX_PHYSICS_BINDING(Collider, get_enabled)
LUDEX_PHYSICS_BINDING(Collider, set_enabled)
LUDEX_PHYSICS_BINDING(Collider, set_isTrigger)
LUDEX_PHYSICS_BINDING(CharacterController, Move_Injected)
LUDEX_PHYSICS_BINDING(CharacterController, get_velocity_Injected)
LUDEX_PHYSICS_BINDING(CharacterController, get_collisionFlags)
LUDEX_PHYSICS_BINDING(BoxCollider, get_center_Injected)
LUDEX_PHYSICS_BINDING(BoxCollider, set_center_Injected)
LUDEX_PHYSICS_BINDING(BoxCollider, set_size_Injected)
LUDEX_PHYSICS_BINDING(PhysicsScene, Internal_RaycastTest_Injected)
LUDEX_PHYSICS_BINDING(PhysicsScene, Internal_Raycast_Injected)
LUDEX_PHYSICS_BINDING(PhysicsScene, Internal_RaycastNonAlloc_Injected)
LUDEX_PHYSICS_BINDING(Physics, get_defaultPhysicsScene_Injected)
LUDEX_PHYSICS_BINDING(Physics, Internal_RaycastAll_Injected)
LUDEX_PHYSICS_BINDING(Physics, OverlapSphere_Internal_Injected)

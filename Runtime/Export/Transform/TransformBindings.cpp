/*
 * Connects script calls on transforms, components and behaviours to the native objects behind
 * them. A typical call resolves the managed receiver through ManagedSelf, runs one native
 * operation, and either writes a value through a result pointer or turns a native object back into
 * its managed wrapper. The operations in TransformBindings take native references and hold the
 * logic that needs more than forwarding, such as the child bounds check and the look-at fallback;
 * the wrappers below convert arguments for them. Component calls first go from the component to
 * its game object, and they differ in what they do when there is none. The registration list at
 * the end ties each function to its managed member.
 */
#include "Runtime/Export/Transform/TransformBindings.h"

#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"

namespace TransformBindings
{
    // The parent is a pointer because the script binding obtains it with GetPtr, not GetReference,
    // so a null parent travels as far as Transform::SetParent.
    void SetParent(Transform& transform, Transform* parent, bool keepWorld)
    {
        transform.SetParent(parent, keepWorld);
    }

    Transform& GetChild(Transform& transform, int index)
    {
        // Valid indices run from 0 to the child count minus 1: with three children, 2 is accepted
        // while -1 and 3 raise. The lookup after it relies on the raise not returning.
        if (index < 0 || index >= transform.GetChildrenCount())
            Scripting::RaiseLudexException("Transform child out of bounds");
        return transform.GetChild(index);
    }

    bool IsChildOf(Transform& transform, Transform& parent)
    {
        return transform.IsChildOf(parent);
    }

    // Turns the transform so that its z axis points at worldPoint, with worldUp settling the roll
    // where possible. The direction is taken from the world position, and the result is set as a
    // world rotation.
    void LookAt(Transform& transform, const Vector3f& worldPoint, const Vector3f& worldUp)
    {
        const Vector3f direction = worldPoint - transform.GetPosition();
        Quaternionf rotation;
        // When direction and up give no usable rotation, the fallback ignores worldUp and takes a
        // rotation from +z to the direction. From the origin towards (0, 5, 0), it would use
        // length 5 and the unit direction (0, 1, 0).
        if (!LookRotationToQuaternion(direction, worldUp, &rotation))
        {
            const float length = Magnitude(direction);
            // A target at the transform's own position has no direction, so the rotation is left
            // as it was, and the division below never sees a length near zero. Written as a
            // negated comparison, the test also returns for a NaN length.
            if (!(length > 0.00001f))
                return;
            rotation = FromToRotation(Vector3f::zAxis, direction / length);
        }
        transform.SetRotation(rotation);
    }
}

namespace
{
    // ---- LudexEngine.Transform ------------------------------------------------------------------

    void Transform_get_position_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().GetPosition();
    }
    // Vectors, quaternions and matrices cross this boundary by pointer, in both directions. The
    // setters read the value during the call and keep no pointer to it.
    void Transform_set_position_Injected(ScriptingObjectPtr self, const Vector3f* value)
    {
        ManagedSelf<Transform>(self).GetReference().SetPosition(*value);
    }
    void Transform_get_localPosition_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().GetLocalPosition();
    }
    void Transform_set_localPosition_Injected(ScriptingObjectPtr self, const Vector3f* value)
    {
        ManagedSelf<Transform>(self).GetReference().SetLocalPosition(*value);
    }
    void Transform_get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().GetRotation();
    }
    void Transform_set_rotation_Injected(ScriptingObjectPtr self, const Quaternionf* value)
    {
        ManagedSelf<Transform>(self).GetReference().SetRotation(*value);
    }
    void Transform_get_localRotation_Injected(ScriptingObjectPtr self, Quaternionf* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().GetLocalRotation();
    }
    void Transform_set_localRotation_Injected(ScriptingObjectPtr self, const Quaternionf* value)
    {
        ManagedSelf<Transform>(self).GetReference().SetLocalRotation(*value);
    }
    void Transform_get_localScale_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().GetLocalScale();
    }
    void Transform_set_localScale_Injected(ScriptingObjectPtr self, const Vector3f* value)
    {
        ManagedSelf<Transform>(self).GetReference().SetLocalScale(*value);
    }
    // Lossy scale and the two matrices below have getters only; scripts affect them by changing
    // position, rotation, scale or parent.
    void Transform_get_lossyScale_Injected(ScriptingObjectPtr self, Vector3f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().GetLossyScale();
    }
    void Transform_get_worldToLocalMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().GetWorldToLocalMatrix();
    }
    void Transform_get_localToWorldMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().GetLocalToWorldMatrix();
    }
    void Transform_TransformDirection_Injected(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().TransformDirection(*direction);
    }
    void Transform_InverseTransformDirection_Injected(ScriptingObjectPtr self, const Vector3f* direction,
        Vector3f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().InverseTransformDirection(*direction);
    }
    void Transform_TransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* point, Vector3f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().TransformPoint(*point);
    }
    void Transform_InverseTransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* point, Vector3f* result)
    {
        *result = ManagedSelf<Transform>(self).GetReference().InverseTransformPoint(*point);
    }
    // The axis and angle are forwarded unchanged, so the angle's unit is whatever
    // Transform::RotateAround expects; no conversion happens here.
    void Transform_RotateAroundInternal_Injected(ScriptingObjectPtr self, const Vector3f* axis, float angle)
    {
        ManagedSelf<Transform>(self).GetReference().RotateAround(*axis, angle);
    }
    void Transform_Internal_LookAt_Injected(ScriptingObjectPtr self, const Vector3f* worldPoint,
        const Vector3f* worldUp)
    {
        TransformBindings::LookAt(ManagedSelf<Transform>(self).GetReference(), *worldPoint, *worldUp);
    }
    ScriptingObjectPtr Transform_GetParent(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(ManagedSelf<Transform>(self).GetReference().GetParent());
    }
    void Transform_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, uint8_t worldPositionStays)
    {
        // The two objects are resolved differently on purpose of the call: the receiver must yield
        // a reference, while the new parent may yield a null pointer. The byte flag counts as true
        // for any nonzero value.
        ManagedSelf<Transform> receiver(self);
        ManagedSelf<Transform> newParent(parent);
        TransformBindings::SetParent(receiver.GetReference(), newParent.GetPtr(), worldPositionStays != 0);
    }
    int32_t Transform_get_childCount(ScriptingObjectPtr self)
    {
        return ManagedSelf<Transform>(self).GetReference().GetChildrenCount();
    }
    // The bounds check in TransformBindings::GetChild runs before a wrapper is requested, so a bad
    // index raises and does not return null.
    ScriptingObjectPtr Transform_GetChild(ScriptingObjectPtr self, int32_t index)
    {
        return Scripting::GetManagedWrapper(
            &TransformBindings::GetChild(ManagedSelf<Transform>(self).GetReference(), index));
    }
    void Transform_SetAsFirstSibling(ScriptingObjectPtr self)
    {
        ManagedSelf<Transform>(self).GetReference().SetSiblingIndex(0);
    }
    // Unlike GetChild, no range check is made here; the index reaches Transform::SetSiblingIndex
    // as the script gave it.
    void Transform_SetSiblingIndex(ScriptingObjectPtr self, int32_t index)
    {
        ManagedSelf<Transform>(self).GetReference().SetSiblingIndex(index);
    }
    bool Transform_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
    {
        ManagedSelf<Transform> receiver(self);
        ManagedSelf<Transform> parentSelf(parent);
        // The receiver is resolved in its own statement to fix the order. C++ does not specify the
        // order in which function arguments are evaluated, so inside the call below a null parent
        // could be reported ahead of a bad receiver.
        Transform& transform = receiver.GetReference();
        return TransformBindings::IsChildOf(transform, parentSelf.GetReferenceOrArgumentNull("parent"));
    }
    ScriptingObjectPtr Transform_FindRelativeTransformWithPath(ScriptingObjectPtr start, ScriptingStringPtr path,
        uint8_t activeOnly)
    {
        ManagedSelf<Transform> transform(start);
        // A null path becomes an empty string. The marshaller is a local, so the text it supplies
        // stays valid for the whole search.
        StringArgumentMarshaller pathText(path);
        Transform& from = transform.GetReference();
        return Scripting::GetManagedWrapper(
            from.FindRelativeTransformWithPath(pathText.GetCStringOrEmpty(), activeOnly != 0));
    }
    bool Transform_get_hasChanged(ScriptingObjectPtr self)
    {
        return ManagedSelf<Transform>(self).GetReference().GetHasChanged();
    }
    // Scripts may write either value, so they can clear the flag after handling a change and then
    // watch for the next one.
    void Transform_set_hasChanged(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<Transform>(self).GetReference().SetHasChanged(value != 0);
    }

    // ---- LudexEngine.Component ------------------------------------------------------------------

    ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
    {
        // A component without a game object raises here, whereas get_gameObject below passes the
        // null pointer on to the wrapper lookup.
        GameObject* gameObject = ManagedSelf<Component>(self).GetReference().GetGameObjectPtr();
        if (gameObject == nullptr)
            Scripting::RaiseLudexException("The component is not attached to any game object!");
        // This relies on the transform being the first component of its game object. If another
        // component could sit at index 0, scripts would receive that one as the transform.
        return Scripting::GetManagedWrapper(gameObject->GetComponentAtIndex(0));
    }
    ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(ManagedSelf<Component>(self).GetReference().GetGameObjectPtr());
    }
    // The result goes into the pointer-sized slot just before the given address.
    void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* pastResultSlot)
    {
        GameObject* gameObject = ManagedSelf<Component>(self).GetReference().GetGameObjectPtr();
        // The cast makes the subtraction step back by one pointer: with 8-byte pointers, 0x1008
        // gives the slot at 0x1000.
        void* slot = static_cast<ScriptingObjectPtr*>(pastResultSlot) - 1;
        if (gameObject == nullptr)
        {
            // The slot is cleared before the raise, so it does not keep an old reference when the
            // call fails.
            ScriptingApi::StoreReference(slot, nullptr);
            Scripting::RaiseEmptyNullReferenceException();
        }
        // The result travels only through the slot. Both writes go through StoreReference, not
        // plain assignment, because the slot holds a managed reference.
        ScriptingApi::StoreReference(slot, GetComponentFastPath(*gameObject, type));
    }
    void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
        ScriptingObjectPtr resultList)
    {
        GameObject* gameObject = ManagedSelf<Component>(self).GetReference().GetGameObjectPtr();
        // A missing game object raises before the request is built, so the result list is not
        // touched in that case.
        if (gameObject == nullptr)
            Scripting::RaiseEmptyNullReferenceException();
        ComponentQueryRequest request;
        request.gameObject = gameObject;
        request.type = type;
        // The matches are delivered through the caller's list; the binding itself returns nothing.
        request.resultList = resultList;
        // Inactive objects are included without the script having a say, since the managed call
        // has no parameter for it.
        request.includeInactive = true;
        GetComponentsOfTypeOrRaise(request);
    }

    // The three message bindings differ only in the function they pass through this type, so name
    // and argument handling stays in one place.
    typedef bool (*MessageOperation)(GameObject&, const char*, ScriptingObjectPtr);
    void SendComponentMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value,
        MessageOperation operation)
    {
        ManagedSelf<Component> receiver(self);
        StringArgumentMarshaller name(methodName);
        ScriptingObjectHolder argument(value);
        GameObject* gameObject = receiver.GetReference().GetGameObjectPtr();
        // With no game object the message is dropped quietly, unlike the component queries above,
        // which raise.
        if (gameObject == nullptr)
            return;
        // A null method name is sent as an empty string. The operation's bool result is discarded,
        // so the calling script does not learn from this call whether anything received the
        // message.
        operation(*gameObject, name.GetCStringOrEmpty(), argument.Get());
    }
    void Component_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value,
        int32_t /*options*/)
    {
        SendComponentMessage(self, methodName, value, &Scripting::SendMessageToGameObject);
    }
    void Component_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value,
        int32_t /*options*/)
    {
        SendComponentMessage(self, methodName, value, &Scripting::SendMessageUpwards);
    }
    void Component_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value,
        int32_t /*options*/)
    {
        SendComponentMessage(self, methodName, value, &Scripting::BroadcastMessage);
    }

    // ---- LudexEngine.Behaviour ------------------------------------------------------------------

    bool Behaviour_get_enabled(ScriptingObjectPtr self)
    {
        // The receiver is resolved as a Component, not a Behaviour, because the enabled state is
        // read and written through Component's own methods. Narrowing the type here would shut out
        // components that are not behaviours.
        return ManagedSelf<Component>(self).GetReference().GetEnabled();
    }
    void Behaviour_set_enabled(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<Component>(self).GetReference().SetEnabled(value != 0);
    }
    bool Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
    {
        // This reads whether the behaviour is currently added to its managers instead of combining
        // the enabled flag with the object's active state. It needs the Behaviour type, so the
        // receiver is resolved more narrowly than in the two functions above.
        return ManagedSelf<Behaviour>(self).GetReference().IsAddedToManagers();
    }
}

// Each macro pastes its class prefix onto the member, so TRANSFORM_BINDING(GetParent) registers
// &Transform_GetParent. The prefixes keep equal member names of different classes apart.
#define TRANSFORM_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Transform, member, &Transform_##member)
#define COMPONENT_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Component, member, &Component_##member)
#define BEHAVIOUR_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Behaviour, member, &Behaviour_##member)

// Defining a function above is not enough; it also needs a line here, under the macro for its
// managed class.
TRANSFORM_BINDING(get_position_Injected)
TRANSFORM_BINDING(set_position_Injected)
TRANSFORM_BINDING(get_localPosition_Injected)
TRANSFORM_BINDING(set_localPosition_Injected)
TRANSFORM_BINDING(get_rotation_Injected)
TRANSFORM_BINDING(set_rotation_Injected)
TRANSFORM_BINDING(get_localRotation_Injected)
TRANSFORM_BINDING(set_localRotation_Injected)
TRANSFORM_BINDING(get_localScale_Injected)
TRANSFORM_BINDING(set_localScale_Injected)
TRANSFORM_BINDING(get_lossyScale_Injected)
TRANSFORM_BINDING(get_worldToLocalMatrix_Injected)
TRANSFORM_BINDING(get_localToWorldMatrix_Injected)
TRANSFORM_BINDING(TransformDirection_Injected)
TRANSFORM_BINDING(InverseTransformDirection_Injected)
TRANSFORM_BINDING(TransformPoint_Injected)
TRANSFORM_BINDING(InverseTransformPoint_Injected)
TRANSFORM_BINDING(RotateAroundInternal_Injected)
TRANSFORM_BINDING(Internal_LookAt_Injected)
TRANSFORM_BINDING(GetParent)
TRANSFORM_BINDING(SetParent)
TRANSFORM_BINDING(get_childCount)
TRANSFORM_BINDING(GetChild)
TRANSFORM_BINDING(SetAsFirstSibling)
TRANSFORM_BINDING(SetSiblingIndex)
TRANSFORM_BINDING(IsChildOf)
TRANSFORM_BINDING(FindRelativeTransformWithPath)
TRANSFORM_BINDING(get_hasChanged)
TRANSFORM_BINDING(set_hasChanged)

COMPONENT_BINDING(get_transform)
COMPONENT_BINDING(get_gameObject)
COMPONENT_BINDING(GetComponentFastPath)
COMPONENT_BINDING(GetComponentsForListInternal)
COMPONENT_BINDING(SendMessage)
COMPONENT_BINDING(SendMessageUpwards)
COMPONENT_BINDING(BroadcastMessage)

BEHAVIOUR_BINDING(get_enabled)
BEHAVIOUR_BINDING(set_enabled)
BEHAVIOUR_BINDING(get_isActiveAndEnabled)

// The internal calls of LudexEngine.Animations.AnimatorJobExtensions: scripts add stream and scene
// handles to an animator and read what they resolved to. Handles resolve at the animator's next bind
// (a bound animator drops its run-time state, so its next update binds again); an index of -1 names
// no handle.
#include "Modules/Animation/AnimationSetBindings.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    Animator& SelfAnimator(ScriptingObjectPtr animator)
    {
        return ManagedSelf<Animator>(animator).GetReference();
    }

    Transform& TransformArgument(ScriptingObjectPtr transform)
    {
        return ManagedSelf<Transform>(transform).GetReferenceOrArgumentNull("transform");
    }

    // The new handles resolve when the animator binds at its next update.
    void BindAgainAtNextUpdate(Animator& animator)
    {
        // Callers add their handle first and call this last, because the next bind is what
        // resolves the list; an animator that is not bound yet has nothing to drop and picks the
        // handle up at its first bind.
        if (animator.IsInitialized())
            animator.ReleaseRuntime();
    }

    core::string PathUnderAnimator(Animator& animator, const Transform& transform)
    {
        return CalculateTransformPath(transform, animator.GetAvatarRoot());
    }

    // Carries the unwrapped arguments back with the handle, so the two property calls need not
    // resolve them again; its references are for use within the call, not for storing.
    struct PropertyBindingCall
    {
        Animator& animator;
        Transform& transform;
        AnimationStreamHandle handle;
    };

    // The handle of a property of the component of the given managed type on the transform's game object. A
    // missing argument, or a type that is no component type, raises.
    PropertyBindingCall MakePropertyBinding(ScriptingObjectPtr self, ScriptingObjectPtr transformObject,
        ScriptingObjectPtr type, ScriptingStringPtr property)
    {
        PropertyBindingCall call{SelfAnimator(self), TransformArgument(transformObject), AnimationStreamHandle()};
        Transform& transform = call.transform;
        AnimationStreamHandle& handle = call.handle;
        StringArgumentMarshaller name(property);
        // With both missing the exception names type, the first one tested.
        if (type == nullptr || name.IsNull())
            ScriptingApi::RaiseException(Scripting::CreateArgumentNullException(type == nullptr ? "type" : "property"));
        ScriptingClassPtr klass = ScriptingApi::ClassFromTypeObject(type);
        const ClassDescriptor* native = klass != nullptr ? Scripting::GetNativeTypeFromManagedClass(klass) : nullptr;
        GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
        // Both cases have to end here, since native and cache are dereferenced below without
        // another test.
        if (native == nullptr || cache == nullptr)
            Scripting::RaiseArgumentException("The type is not a component type.");
        // Stays 0 for a native component type, and also for a script type when the transform's
        // object has no such behaviour or the behaviour has no script.
        int32_t script = 0;
        // Script classes map to a native MonoBehaviour type, so the native type alone cannot tell
        // two of them apart; the script's instance ID does.
        if (native->IsDerivedFrom(TypeOf<MonoBehaviour>()))
        {
            ComponentQueryRequest request;
            request.gameObject = transform.GetGameObjectPtr();
            request.type = type;
            request.single = true;
            auto* behaviour = request.gameObject != nullptr
                ? static_cast<MonoBehaviour*>(
                      static_cast<Object*>(ScriptingObjectGetNativePtr(GetComponentsOfTypeOrRaise(request))))
                : nullptr;
            if (behaviour != nullptr && behaviour->GetScript() != nullptr)
                script = behaviour->GetScript()->GetInstanceID();
        }
        handle.path = PathUnderAnimator(call.animator, transform);
        handle.propertyName = name.GetString();
        cache->CreateGenericBinding(handle.path, native, script, handle.propertyName, false, handle.binding);
        // A throwaway curve: the binding made above is tried on the transform once to learn what
        // kind of value it drives. The curve is dropped on return, and the animator resolves the
        // handle anew at its next bind.
        BoundCurve curve;
        cache->BindGeneric(handle.binding, transform, curve);
        // A provider's property lives among the float values, or the integers when it is discrete.
        if (curve.customBinding != nullptr)
            handle.bindKind = handle.binding.customFlags != 0 ? kBindEnum : kBindFloat;
        else
            handle.bindKind = curve.bindType;
        return call;
    }

    // Position, rotation and scale, three handles in a row; the first one's index.
    int32_t JobExtensions_InternalBindStreamTransform(ScriptingObjectPtr self, ScriptingObjectPtr transformObject)
    {
        Animator& animator = SelfAnimator(self);
        Transform& transform = TransformArgument(transformObject);
        AnimationStreamHandles& handles = animator.GetStreamHandles();
        // Taken before the loop grows the list: with 5 handles present it is 5, and position,
        // rotation and scale become 5, 6 and 7.
        const int32_t first = int32_t(handles.GetHandles().size());
        const core::string path = PathUnderAnimator(animator, transform);
        const char* const properties[] = {"m_LocalPosition", "m_LocalRotation", "m_LocalScale"};
        // Channels 1 to 3 match kBindPosition, kBindRotation and kBindScale, so the number serves
        // as bindKind too; the name table starts at 0, so channel 2 takes entry 1,
        // m_LocalRotation.
        for (int32_t channel = 1; channel <= 3; ++channel)
        {
            AnimationStreamHandle handle;
            CreateTransformBinding(path, channel, handle.binding);
            handle.path = path;
            handle.propertyName = properties[channel - 1];
            handle.bindKind = channel;
            handles.AddHandle(handle);
        }
        BindAgainAtNextUpdate(animator);
        return first;
    }

    int32_t JobExtensions_InternalBindStreamProperty(ScriptingObjectPtr self, ScriptingObjectPtr transformObject,
        ScriptingObjectPtr type, ScriptingStringPtr property)
    {
        // Raises before the list is touched, so a call with a bad argument adds no handle and
        // leaves a bound animator bound.
        PropertyBindingCall call = MakePropertyBinding(self, transformObject, type, property);
        AnimationStreamHandles& handles = call.animator.GetStreamHandles();
        handles.AddHandle(call.handle);
        BindAgainAtNextUpdate(call.animator);
        // The size is read after the run-time state was released, so the index is right only as
        // long as ReleaseRuntime leaves the handle list itself alone.
        return int32_t(handles.GetHandles().size()) - 1;
    }

    int32_t JobExtensions_InternalBindSceneTransform(ScriptingObjectPtr self, ScriptingObjectPtr transformObject)
    {
        Animator& animator = SelfAnimator(self);
        // Scene transforms have their own list and numbering: index 0 here and index 0 of a stream
        // handle name different things.
        animator.GetStreamHandles().AddSceneTransform(TransformArgument(transformObject));
        BindAgainAtNextUpdate(animator);
        return int32_t(animator.GetStreamHandles().GetSceneTransforms().size()) - 1;
    }

    int32_t JobExtensions_InternalBindSceneProperty(ScriptingObjectPtr self, ScriptingObjectPtr transformObject,
        ScriptingObjectPtr type, ScriptingStringPtr property)
    {
        PropertyBindingCall call = MakePropertyBinding(self, transformObject, type, property);
        AnimationStreamHandles& handles = call.animator.GetStreamHandles();
        // Only the binding and the transform are kept; the path, name and bindKind are not passed
        // on, because a scene property is read from its object and not from the stream's values.
        handles.AddSceneProperty(call.handle.binding, false, call.transform);
        BindAgainAtNextUpdate(call.animator);
        return int32_t(handles.GetSceneProperties().size()) - 1;
    }

    // A stream handle's value index after the last bind, -1 while unresolved.
    int32_t JobExtensions_InternalGetStreamValueIndex(ScriptingObjectPtr self, int32_t index)
    {
        const dynamic_array<AnimationStreamHandle>& handles = SelfAnimator(self).GetStreamHandles().GetHandles();
        return index >= 0 && size_t(index) < handles.size() ? handles[size_t(index)].valueIndex : -1;
    }

    // A resolved property handle's value in the last pose pass; 0 before it or while unresolved.
    float JobExtensions_InternalGetStreamFloat(ScriptingObjectPtr self, int32_t index)
    {
        Animator& animator = SelfAnimator(self);
        const dynamic_array<AnimationStreamHandle>& handles = animator.GetStreamHandles().GetHandles();
        const kinetra::ValueArray* values = animator.GetEvaluatedValues();
        if (values == nullptr || index < 0 || size_t(index) >= handles.size())
            return 0.0f;
        const AnimationStreamHandle& handle = handles[size_t(index)];
        // A transform handle has to be turned away here, or its valueIndex would be taken as an
        // index into the generic float or integer values below.
        if (handle.valueIndex < 0 || IsTransformBinding(handle.binding))
            return 0.0f;
        // bindKind decides which array valueIndex counts in: 2 means m_IntValues[2] for kBindEnum
        // and m_FloatValues[2] for every other kind. Integers beyond 2^24 may round on the way to
        // float: 16777217 comes back as 16777216.
        if (handle.bindKind == kBindEnum)
            return uint32_t(handle.valueIndex) < values->m_IntValues.count
                ? float(values->m_IntValues[size_t(handle.valueIndex)])
                : 0.0f;
        // The index comes from the last bind and the array from the evaluated values, so the count
        // is checked as well; an index past the end reads as 0.
        return uint32_t(handle.valueIndex) < values->m_FloatValues.count
            ? values->m_FloatValues[size_t(handle.valueIndex)]
            : 0.0f;
    }

    // A scene property's value read at the start of the animator's last update.
    float JobExtensions_InternalGetSceneFloat(ScriptingObjectPtr self, int32_t index)
    {
        const dynamic_array<AnimationSceneProperty>& properties =
            SelfAnimator(self).GetStreamHandles().GetSceneProperties();
        // Returns the cached lastValue without touching the scene, so a change made since that
        // update is not seen yet; an index outside the list gives 0.
        return index >= 0 && size_t(index) < properties.size() ? properties[size_t(index)].lastValue : 0.0f;
    }

    // The scene object is still there.
    bool JobExtensions_InternalIsSceneHandleValid(ScriptingObjectPtr self, int32_t index, bool property)
    {
        const AnimationStreamHandles& handles = SelfAnimator(self).GetStreamHandles();
        if (index < 0)
            return false;
        // The flag must match the call that gave the index: index 0 is the first scene property
        // when it is true and the first scene transform when it is false.
        if (property)
            return size_t(index) < handles.GetSceneProperties().size() &&
                handles.GetSceneProperties()[size_t(index)].object != nullptr;
        return size_t(index) < handles.GetSceneTransforms().size() &&
            handles.GetSceneTransforms()[size_t(index)].transform != nullptr;
    }
}

#define LUDEX_JOB_EXTENSIONS_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Animations_AnimatorJobExtensions, member, &JobExtensions_##member)

LUDEX_JOB_EXTENSIONS_CALL(InternalBindStreamTransform)
LUDEX_JOB_EXTENSIONS_CALL(InternalBindStreamProperty)
LUDEX_JOB_EXTENSIONS_CALL(InternalBindSceneTransform)
LUDEX_JOB_EXTENSIONS_CALL(InternalBindSceneProperty)
LUDEX_JOB_EXTENSIONS_CALL(InternalGetStreamValueIndex)
LUDEX_JOB_EXTENSIONS_CALL(InternalGetStreamFloat)
LUDEX_JOB_EXTENSIONS_CALL(InternalGetSceneFloat)
LUDEX_JOB_EXTENSIONS_CALL(InternalIsSceneHandleValid)

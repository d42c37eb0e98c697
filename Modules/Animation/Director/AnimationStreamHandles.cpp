/*
 * Turns stream handles into indices of an animator's bound value lists, binds scene objects for
 * the jobs, and generates a clip whose constant curves stand for the handled properties. Adding a
 * handle marks that clip dirty, GetDefaultsClip rebuilds it on demand, and Resolve looks the
 * handles up in the lists it is given. Scene entries hold raw pointers, so their objects are
 * watched through events that carry this instance as user data, and the callbacks empty the
 * entries. ReadSceneProperties depends on the curves that Resolve has bound.
 */
#include "Modules/Animation/Director/AnimationStreamHandles.h"

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationSetBindings.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Path, attribute and script must match together. The first match wins, so duplicates resolve
    // to the lowest index, and -1 is the same value that marks a handle as unresolved. With a
    // count of 0 the array pointer is not read.
    int32_t FindStreamBinding(const GenericBinding* bindings, uint32_t count, const GenericBinding& binding)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (bindings[i].path == binding.path && bindings[i].attribute == binding.attribute &&
                bindings[i].script == binding.script)
                return int32_t(i);
        return -1;
    }

    // Finds the transform that a scene property is bound from. A component without a game object,
    // or an object of another kind, gives null, and Resolve then leaves the property with an empty
    // curve.
    Transform* TransformOfObject(Object& object)
    {
        if (object.Is<Transform>())
            return static_cast<Transform*>(&object);
        if (object.Is<GameObject>())
            return static_cast<GameObject&>(object).QueryTransform();
        if (object.Is<Component>())
        {
            GameObject* go = static_cast<Component&>(object).GetGameObjectPtr();
            return go != nullptr ? go->QueryTransform() : nullptr;
        }
        return nullptr;
    }

    // Two equal keys at 0 and 1 give the curve a length of one second without changing the value:
    // TwoKeyCurve(0.0f) is 0 at both ends.
    template<class T>
    AnimationCurveTpl<T> TwoKeyCurve(const T& value)
    {
        AnimationCurveTpl<T> curve;
        curve.AddKey(KeyframeTpl<T>(0.0f, value));
        curve.AddKey(KeyframeTpl<T>(1.0f, value));
        return curve;
    }
}

AnimationStreamHandles::~AnimationStreamHandles()
{
    // The clip is looked up by ID rather than kept as a pointer, because it may already have been
    // destroyed elsewhere; the lookup then finds nothing and no stale pointer is used.
    if (Object* clip = m_DefaultsClipID != 0 ? Object::FindInstanceIDInMemory(m_DefaultsClipID, false) : nullptr)
        Object::DestroyObject(clip);
    m_DefaultsClipID = 0;
    // The registrations carry this instance as user data, so they must go before it does, or a
    // later destroy event would call back into freed memory.
    for (AnimationSceneTransform& scene : m_SceneTransforms)
        if (scene.transform != nullptr)
            scene.transform->RemoveEvent(&OnObjectDestroyed, this);
    for (AnimationSceneProperty& property : m_SceneProperties)
    {
        if (property.object != nullptr)
            property.object->RemoveEvent(&OnObjectDestroyed, this);
        if (property.curve.targetObject != nullptr)
            property.curve.targetObject->RemoveEvent(&OnTargetDestroyed, this);
    }
}

void AnimationStreamHandles::AddHandle(const AnimationStreamHandle& handle)
{
    m_Handles.push_back(handle);
    // The existing clip has no curve for the new handle, so the next GetDefaultsClip has to build
    // it again.
    m_DefaultsClipDirty = true;
}

void AnimationStreamHandles::AddSceneTransform(Transform& transform)
{
    AnimationSceneTransform& scene = m_SceneTransforms.emplace_back();
    scene.transform = &transform;
    scene.access = transform.GetTransformAccess();
    WatchObject(transform, false);
}

void AnimationStreamHandles::AddSceneProperty(const GenericBinding& binding, bool isObjectReference, Object& object)
{
    // The curve is left empty here; the property yields no value until the next Resolve has bound
    // it.
    AnimationSceneProperty& property = m_SceneProperties.emplace_back();
    property.binding = binding;
    property.isObjectReference = isObjectReference;
    property.object = &object;
    WatchObject(object, false);
}

void AnimationStreamHandles::WatchObject(Object& object, bool target)
{
    // The two callbacks are registered separately, since one object can be both a property's
    // object and a curve's target. One registration per callback is enough even if several entries
    // share the object, because the callbacks walk the lists and handle every matching entry.
    auto callback = target ? &OnTargetDestroyed : &OnObjectDestroyed;
    if (!object.HasEvent(callback, this))
        object.AddEvent(callback, this);
}

// Works in two steps: the path is looked up in the skeleton, then the value index is taken from
// the node's indices or from a binding list. The early returns leave the handle untouched, so the
// caller must have set both indices to -1 before.
void AnimationStreamHandles::ResolveHandle(AnimationStreamHandle& handle, const AnimationStreamBindings& bindings) const
{
    const GenericBinding& binding = handle.binding;
    const bool transformHandle = IsTransformBinding(binding);
    if (binding.customType != kUnresolvedCustomType)
    {
        if (bindings.skeleton == nullptr)
        {
            // Without a skeleton only a non-transform property with path 0 can still be resolved,
            // since it needs no node.
            if (transformHandle || binding.path != 0)
            {
                LUDEX_LOG_WARNING(
                    "Could not resolve '%s' because the avatar is invalid. Please assign a valid Avatar "
                    "or create one with AvatarBuilder.",
                    handle.path.c_str());
                return;
            }
        }
        else
        {
            handle.skeletonIndex = kinetra::skeleton::FindSkeletonNode(*bindings.skeleton, binding.path);
            if (handle.skeletonIndex == -1)
            {
                LUDEX_LOG_WARNING(
                    "Could not resolve '%s' because it is not a child Transform in the Animator "
                    "hierarchy.",
                    handle.path.c_str());
                return;
            }
        }
    }

    if (transformHandle)
    {
        const int32_t node = handle.skeletonIndex;
        // A node of -1 or one past the table yields no indices, and the handle stays at -1. With a
        // nodeIndexCount of 5, node 4 is the last one accepted.
        const kinetra::clip::TransformValueIndices* indices = node >= 0 && uint32_t(node) < bindings.nodeIndexCount &&
                bindings.nodeIndices != nullptr
            ? &bindings.nodeIndices[node]
            : nullptr;
        switch (binding.attribute)
        {
            case 1: handle.valueIndex = indices != nullptr ? indices->position : -1; break;
            case 2:
            case 4: handle.valueIndex = indices != nullptr ? indices->rotation : -1; break;
            case 3: handle.valueIndex = indices != nullptr ? indices->scale : -1; break;
            default:
                LUDEX_LOG_WARNING("Could not resolve '%s' for property %s", handle.path.c_str(),
                    handle.propertyName.c_str());
                break;
        }
        return;
    }
    // The bind kind picks the list, so a value index means something only together with it: index
    // 3 of a bool handle is the fourth float binding, while index 3 of an enum handle is the
    // fourth int binding.
    switch (handle.bindKind)
    {
        case kBindFloat:
        case kBindBool:
        case kBindGameObjectActive:
        case kBindInt:
            handle.valueIndex = FindStreamBinding(bindings.floatBindings, bindings.floatBindingCount, binding);
            break;
        case kBindEnum:
            handle.valueIndex = FindStreamBinding(bindings.intBindings, bindings.intBindingCount, binding);
            break;
        case kBindScriptObjectReference:
            handle.valueIndex = FindStreamBinding(bindings.objectReferenceBindings,
                bindings.objectReferenceBindingCount, binding);
            break;
        default: break;
    }
}

void AnimationStreamHandles::Resolve(const AnimationStreamBindings& bindings)
{
    for (AnimationStreamHandle& handle : m_Handles)
    {
        // Results of an earlier Resolve refer to the previous lists, so they are dropped first; a
        // handle that fails this time must not keep an old index.
        handle.valueIndex = -1;
        handle.skeletonIndex = -1;
        ResolveHandle(handle, bindings);
    }
    RefreshSceneTransforms();
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    for (AnimationSceneProperty& property : m_SceneProperties)
    {
        if (property.object == nullptr)
            continue;
        Transform* transform = TransformOfObject(*property.object);
        // The old target has to be released before the curve is reset, because the curve holds the
        // only pointer to it here.
        if (property.curve.targetObject != nullptr)
            property.curve.targetObject->RemoveEvent(&OnTargetDestroyed, this);
        property.curve = BoundCurve();
        if (cache != nullptr && transform != nullptr)
        {
            if (property.isObjectReference)
                cache->BindPPtrGeneric(property.binding, *transform, property.curve);
            else
                cache->BindGeneric(property.binding, *transform, property.curve);
        }
        if (property.curve.targetObject != nullptr)
            WatchObject(*property.curve.targetObject, true);
    }
}

void AnimationStreamHandles::RefreshSceneTransforms()
{
    for (AnimationSceneTransform& scene : m_SceneTransforms)
        if (scene.transform != nullptr)
            scene.access = scene.transform->GetTransformAccess();
}

void AnimationStreamHandles::ReadSceneProperties()
{
    for (AnimationSceneProperty& property : m_SceneProperties)
    {
        // Bind types up to kBindTransformEuler and curves without a target are passed over, and
        // such a property keeps its lastValue from before.
        if (property.curve.bindType <= kBindTransformEuler || property.curve.targetObject == nullptr)
            continue;
        property.lastValue = property.isObjectReference
            ? float(GetBoundCurveObjectReference(property.curve))
            : GetBoundCurveFloatValue(property.curve);
    }
}

// Checks the transform handles against a skeleton without changing them. A null skeleton fails on
// the first such handle, whatever its path. A skeleton with no nodes fails only on a path other
// than 0, and one with nodes must contain the path.
bool AnimationStreamHandles::HasUnresolvableTransformHandles(const kinetra::skeleton::Skeleton* skeleton) const
{
    for (const AnimationStreamHandle& handle : m_Handles)
    {
        if (handle.binding.customType == kUnresolvedCustomType || !IsTransformBinding(handle.binding))
            continue;
        if (skeleton == nullptr)
            return true;
        if (skeleton->m_NodeCount == 0 && handle.binding.path != 0)
            return true;
        if (skeleton->m_NodeCount != 0 && kinetra::skeleton::FindSkeletonNode(*skeleton, handle.binding.path) == -1)
            return true;
    }
    return false;
}

AnimationClip* AnimationStreamHandles::GetDefaultsClip()
{
    Object* existing = Object::FindInstanceIDInMemory(m_DefaultsClipID, false);
    AnimationClip* clip = existing != nullptr && existing->Is<AnimationClip>()
        ? static_cast<AnimationClip*>(existing)
        : nullptr;
    // When nothing was added since the last build, the existing clip is returned as it is, which
    // is null if there has been none.
    if (m_Handles.empty() || !m_DefaultsClipDirty)
        return clip;
    if (clip == nullptr)
    {
        clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemAnimation, kCreateObjectDefault));
        if (clip == nullptr)
            return nullptr;
        clip->SetHideFlags(61);
        m_DefaultsClipID = clip->GetInstanceID();
    }
    // The clip is refilled in place, so its instance ID stays the same across rebuilds. The old
    // curves must go first because the loop adds curves for the whole handle list again.
    clip->ClearCurves();
    for (const AnimationStreamHandle& handle : m_Handles)
    {
        const GenericBinding& binding = handle.binding;
        if (IsTransformBinding(binding))
        {
            // The curves hold neutral values: zero position, identity rotation and unit scale.
            if (binding.attribute == 1)
                clip->AddPositionCurve(TwoKeyCurve(Vector3f(0, 0, 0)), handle.path);
            else if (binding.attribute == 2)
                clip->AddRotationCurve(TwoKeyCurve(Quaternionf(0, 0, 0, 1)), handle.path);
            else if (binding.attribute == 3)
                clip->AddScaleCurve(TwoKeyCurve(Vector3f(1, 1, 1)), handle.path);
            continue;
        }
        const ClassDescriptor* type = TypeManager::Get().FindTypeByPersistentTypeID(binding.typeID);
        PPtr<MonoScript> script;
        script.SetInstanceID(binding.script);
        switch (handle.bindKind)
        {
            case kBindFloat:
            case kBindBool:
            case kBindGameObjectActive:
            case kBindInt:
            case kBindEnum:
                clip->AddFloatCurve(TwoKeyCurve(0.0f), handle.path, type, handle.propertyName, script);
                break;
            case kBindScriptObjectReference:
            {
                std::vector<PPtrKeyframe> keys(2);
                keys[1].time = 1.0f;
                clip->AddPPtrCurve(keys, handle.path, type, handle.propertyName, script);
                break;
            }
            default: break;
        }
    }
    // The clip is awakened once its curves are complete, and only then is the flag lowered. If no
    // clip could be produced above, the flag stays raised and the next call tries again.
    clip->AwakeFromLoad(0);
    m_DefaultsClipDirty = false;
    return clip;
}

void AnimationStreamHandles::OnObjectDestroyed(void* userData, Object* object, int32_t event)
{
    if (event != kWillDestroyEvent)
        return;
    AnimationStreamHandles& self = *static_cast<AnimationStreamHandles*>(userData);
    // Entries are emptied but not removed, so the positions of the others in the list don't shift.
    // A property keeps its binding and loses just its object, which makes Resolve skip it.
    for (AnimationSceneTransform& scene : self.m_SceneTransforms)
        if (scene.transform == object)
            scene = AnimationSceneTransform();
    for (AnimationSceneProperty& property : self.m_SceneProperties)
        if (property.object == object)
            property.object = nullptr;
}

void AnimationStreamHandles::OnTargetDestroyed(void* userData, Object* object, int32_t event)
{
    if (event != kWillDestroyEvent)
        return;
    AnimationStreamHandles& self = *static_cast<AnimationStreamHandles*>(userData);
    // Only the curve is dropped. The property's own object may still be alive, in which case the
    // next Resolve tries to bind it again.
    for (AnimationSceneProperty& property : self.m_SceneProperties)
        if (property.curve.targetObject == object)
            property.curve = BoundCurve();
}

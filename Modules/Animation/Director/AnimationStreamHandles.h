// The transform and property handles through which animation jobs read and write single values of an
// animator's stream, the scene objects bound for those jobs, and the generated clip that makes the
// animator bind every handled property.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/ClipValues.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationClip;
class Object;
class Transform;

struct AnimationStreamHandle
{
    GenericBinding binding;
    // For messages.
    core::string path{kMemAnimation};
    core::string propertyName{kMemAnimation};
    int32_t bindKind = 0;
    // -1: unresolved.
    int32_t valueIndex = -1;
    // -1: none.
    int32_t skeletonIndex = -1;
};

struct AnimationSceneTransform
{
    Transform* transform = nullptr;
    TransformAccess access;
};

struct AnimationSceneProperty
{
    GenericBinding binding;
    bool isObjectReference = false;
    BoundCurve curve;
    Object* object = nullptr;
    float lastValue = 0.0f;
};

// What the handles resolve against: the animator's bound value lists and its avatar skeleton.
struct AnimationStreamBindings
{
    const GenericBinding* floatBindings = nullptr;
    uint32_t floatBindingCount = 0;
    const GenericBinding* intBindings = nullptr;
    uint32_t intBindingCount = 0;
    const GenericBinding* objectReferenceBindings = nullptr;
    uint32_t objectReferenceBindingCount = 0;
    // Null without an avatar skeleton.
    const kinetra::skeleton::Skeleton* skeleton = nullptr;
    // Value indices of each skeleton node's position, rotation and scale.
    const kinetra::clip::TransformValueIndices* nodeIndices = nullptr;
    uint32_t nodeIndexCount = 0;
};

class AnimationStreamHandles
{
public:
    static constexpr uint8_t kUnresolvedCustomType = 40;

    AnimationStreamHandles() = default;
    ~AnimationStreamHandles();
    AnimationStreamHandles(const AnimationStreamHandles&) = delete;
    AnimationStreamHandles& operator=(const AnimationStreamHandles&) = delete;

    // Resets and resolves every handle, refreshes the scene transforms and re-binds the scene properties.
    void Resolve(const AnimationStreamBindings& bindings);
    void RefreshSceneTransforms();
    // The current values of the scene properties bound to a property.
    void ReadSceneProperties();
    // Rebuilt when handles were added since; null when it was never built.
    AnimationClip* GetDefaultsClip();
    bool HasUnresolvableTransformHandles(const kinetra::skeleton::Skeleton* skeleton) const;

    // The lists, for whatever adds handles; adding raises the defaults clip's dirty flag.
    void AddHandle(const AnimationStreamHandle& handle);
    void AddSceneTransform(Transform& transform);
    void AddSceneProperty(const GenericBinding& binding, bool isObjectReference, Object& object);

    const dynamic_array<AnimationStreamHandle>& GetHandles() const { return m_Handles; }
    const dynamic_array<AnimationSceneTransform>& GetSceneTransforms() const { return m_SceneTransforms; }
    const dynamic_array<AnimationSceneProperty>& GetSceneProperties() const { return m_SceneProperties; }

private:
    static void OnObjectDestroyed(void* userData, Object* object, int32_t event);
    static void OnTargetDestroyed(void* userData, Object* object, int32_t event);
    void ResolveHandle(AnimationStreamHandle& handle, const AnimationStreamBindings& bindings) const;
    void RebuildDefaultsClip();
    void WatchObject(Object& object, bool target);

    dynamic_array<AnimationStreamHandle> m_Handles{kMemAnimation};
    dynamic_array<AnimationSceneTransform> m_SceneTransforms{kMemAnimation};
    dynamic_array<AnimationSceneProperty> m_SceneProperties{kMemAnimation};
    // Held by ID: the clip is an object of its own.
    int32_t m_DefaultsClipID = 0;
    bool m_DefaultsClipDirty = false;
};

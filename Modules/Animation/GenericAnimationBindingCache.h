// Turns a curve's GenericBinding into a writable place in the scene: the component, the property
// and how to read and write it. One table per native class, found by the CRC-32 of the property
// path; custom providers registered per class; the active state of game objects.
#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class Transform;

// Bind kinds.
enum
{
    kUnbound = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindScriptObjectReference = 9,
    kBindInt = 10,
    kBindEnum = 11,
    kAnimatorAttributeCustomType = 8,
    // Material properties of a renderer.
    kRendererMaterialCustomType = 22,
    kMaxCustomBindingTypes = 41,
};

class GenericAnimationBindingCache
{
public:
    GenericAnimationBindingCache();
    ~GenericAnimationBindingCache();
    GenericAnimationBindingCache(const GenericAnimationBindingCache&) = delete;
    GenericAnimationBindingCache& operator=(const GenericAnimationBindingCache&) = delete;

    // A later registration of the same number replaces the provider. The type must be below 41.
    void RegisterIAnimationBinding(const ClassDescriptor* type, int32_t customType, IAnimationBinding* binding);

    void CreateGenericBinding(const core::string& path, const ClassDescriptor* type, int32_t scriptInstanceID,
        const core::string& attribute, bool isObjectReference, GenericBinding& out) const;

    // The value type, or null with `out` unbound or untouched.
    const ClassDescriptor* BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& out);
    const ClassDescriptor* BindPPtrGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& out);

    // Frees the tables built for script classes (managed classes were discarded).
    void ClearScriptBindingTables();

    struct TableEntry
    {
        uint32_t hash;
        int32_t offset;
        int32_t bindType;
        const ClassDescriptor* referencedType;
    };
    struct BindingTable
    {
        // Null for native tables.
        ScriptingClassPtr scriptClass;
        const ClassDescriptor* type;
        uint32_t count;
        TableEntry* entries;
    };

private:
    const ClassDescriptor* BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& out);
    const ClassDescriptor* BindComponent(const GenericBinding& binding, Transform& transform, BoundCurve& out);
    const ClassDescriptor* BindScript(const GenericBinding& binding, Transform& transform, BoundCurve& out);
    // Script tables hold the fields of the managed instance; native ones those of the object.
    BindingTable* BuildBindingTable(const ClassDescriptor* type, Object& object, ScriptingObjectPtr instance,
        ScriptingClassPtr scriptClass);

    struct Registration
    {
        const ClassDescriptor* type;
        int32_t customType;
    };
    dynamic_array<Registration> m_Registrations;
    dynamic_array<IAnimationBinding*> m_Providers;
    dynamic_array<BindingTable*> m_NativeTables;
    // One per script class, in creation order.
    dynamic_array<BindingTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

// Null outside the cache's lifetime.
GenericAnimationBindingCache* GetGenericAnimationBindingCache();
void InitializeGenericAnimationBindingCache();
void CleanupGenericAnimationBindingCache();

// Transform channels: 1 position, 2 rotation, 3 scale, 4 Euler.
void CreateTransformBinding(const core::string& path, int32_t channel, GenericBinding& out);
// A float curve of the Animator class naming an animator attribute.
bool IsMuscleBinding(const GenericBinding& binding);

float GetBoundCurveFloatValue(const BoundCurve& curve);
// True when the stored value changed.
bool SetBoundCurveFloatValue(const BoundCurve& curve, float value);
int32_t GetBoundCurveObjectReference(const BoundCurve& curve);
bool SetBoundCurveObjectReference(const BoundCurve& curve, int32_t instanceID);
// The target re-initialises after its fields were written from outside.
void AwakeBoundTarget(const BoundCurve& curve);

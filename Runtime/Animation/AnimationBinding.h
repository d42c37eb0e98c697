// The animation system's interface for animating properties of engine classes: a binding turns a
// property path into a property index once, then reads and writes values by that index.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class Object;
struct ClassDescriptor;
class IAnimationBinding;

// The key of one animated value: the CRC-32 of the transform path below the animated root, the
// CRC-32 of the property path (or a transform channel, or an animator attribute index), the script,
// the class and the provider's custom type.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t script = 0;
    // Persistent class ID; -1 for none.
    int32_t typeID = -1;
    uint8_t customType = 0;
    // Set by providers: the curve is evaluated as integer steps.
    uint8_t customFlags = 0;
    bool isObjectReference = false;
};

// A value bound to its target: where it lives, how it is read and written, and who owns it.
struct BoundCurve
{
    Object* targetObject = nullptr;
    // The provider's own index of the property.
    int32_t propertyIndex = -1;
    void* targetPtr = nullptr;
    int32_t bindType = 0;  // 0: unbound
    IAnimationBinding* customBinding = nullptr;
    // Kept by the legacy animation component to notice destroyed targets.
    int32_t targetInstanceID = 0;
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}
    virtual float ReadFloat(const BoundCurve& curve) const = 0;
    virtual void WriteFloat(const BoundCurve& curve, float value) const = 0;
    virtual void WriteObjectReference(const BoundCurve& curve, int32_t instanceID) const = 0;
    virtual int32_t ReadObjectReference(const BoundCurve& curve) const = 0;
    virtual bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const = 0;
    virtual const ClassDescriptor* BindProperty(Object& target, const GenericBinding& binding,
        int32_t& propertyIndex) const = 0;
};

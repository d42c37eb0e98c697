// Lets animation clips animate the local z and the four layout vectors of RectTransforms.
#pragma once

#include "Runtime/Animation/GenericPropertyBinding.h"

class RectTransformPropertyBinding : public IAnimationBinding
{
public:
    typedef GenericPropertyBindingT<16> Properties;

    RectTransformPropertyBinding();
    ~RectTransformPropertyBinding() override;

    float ReadFloat(const BoundCurve& curve) const override { return properties->ReadFloat(curve); }
    void WriteFloat(const BoundCurve& curve, float value) const override { properties->WriteFloat(curve, value); }
    void WriteObjectReference(const BoundCurve&, int32_t) const override {}
    int32_t ReadObjectReference(const BoundCurve&) const override { return 0; }
    bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override
    {
        return properties->ResolvePath(path, isObjectReference, out);
    }
    const ClassDescriptor* BindProperty(Object& target, const GenericBinding& binding,
        int32_t& propertyIndex) const override
    {
        return properties->BindProperty(target, binding, propertyIndex);
    }

    Properties* properties;
};

namespace RectTransformAnimationBinding
{
    // Creates the binding and hands it to the animation module; nothing without the module.
    void Initialize();
    void Cleanup();
    // The binding, or null before Initialize and after Cleanup.
    RectTransformPropertyBinding* Get();
    // The animation system's binding type for RectTransform curves.
    constexpr int32_t kBindingType = 28;
}

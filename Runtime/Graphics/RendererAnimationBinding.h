// Lets animation clips animate a renderer's material slots ("m_Materials.Array.data[" index "]",
// object-reference curves) and two of its fields ("m_ReceiveShadows", "m_SortingOrder").
#pragma once

#include "Runtime/Animation/GenericPropertyBinding.h"

// Material slot curves: the attribute is the slot index; slots past the material count are
// neither written nor read.
class RendererMaterialSlotBinding : public IAnimationBinding
{
public:
    float ReadFloat(const BoundCurve&) const override { return 0.0f; }
    void WriteFloat(const BoundCurve&, float) const override {}
    void WriteObjectReference(const BoundCurve& curve, int32_t instanceID) const override;
    int32_t ReadObjectReference(const BoundCurve& curve) const override;
    bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override;
    const ClassDescriptor* BindProperty(Object& target, const GenericBinding& binding,
        int32_t& propertyIndex) const override;
};

namespace RendererAnimationBinding
{
    // The animation system's binding types for renderer curves.
    constexpr int32_t kMaterialSlotBindingType = 21;
    constexpr int32_t kPropertyBindingType = 26;

    // Creates the bindings once and hands them to the animation module; nothing without the module.
    void Initialize();
    void Cleanup();
    // Null before Initialize and after Cleanup.
    RendererMaterialSlotBinding* GetMaterialSlotBinding();
    GenericPropertyBindingT<16>* GetPropertyBinding();
}

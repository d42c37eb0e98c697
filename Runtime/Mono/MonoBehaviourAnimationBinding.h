// Lets animation clips drive a script behaviour's enabled flag through a curve named "m_Enabled".
#pragma once

#include "Runtime/Animation/AnimationBinding.h"

class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    // 1 when the behaviour is enabled, else 0.
    float ReadFloat(const BoundCurve& curve) const override;
    // Values within 0.001 of zero disable the behaviour.
    void WriteFloat(const BoundCurve& curve, float value) const override;
    void WriteObjectReference(const BoundCurve&, int32_t) const override {}
    int32_t ReadObjectReference(const BoundCurve&) const override { return 0; }
    // Only "m_Enabled" on a float curve matches.
    bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding& out) const override;
    // The bool type for a matched binding, else null.
    const ClassDescriptor* BindProperty(Object& target, const GenericBinding& binding,
        int32_t& propertyIndex) const override;

    // Allocates the binding and registers it for MonoBehaviour; nothing without the animation module.
    static void Create();
    static void Destroy();
    // Null before Create and after Destroy.
    static MonoBehaviourPropertyBinding* Get();

    // The animation system's binding type for behaviour enabled curves.
    static constexpr int32_t kBindingType = 24;
};

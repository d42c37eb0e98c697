/*
 * Connects the animation system to the enabled flag of script behaviours. Create registers one
 * shared binding object; ResolvePath turns the curve's path into a CRC32 attribute, BindProperty
 * later recognises the curve by that number alone, and ReadFloat and WriteFloat then work on the
 * bound target.
 */
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"

#include <cstring>

#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    MonoBehaviourPropertyBinding* s_MonoBehaviourEnabledBinding = nullptr;

    const char kMonoBehaviourEnabledPath[] = "m_Enabled";

    uint32_t MonoBehaviourEnabledHash()
    {
        return ComputeCRC32(kMonoBehaviourEnabledPath, std::strlen(kMonoBehaviourEnabledPath));
    }
}

float MonoBehaviourPropertyBinding::ReadFloat(const BoundCurve& curve) const
{
    return static_cast<Behaviour*>(curve.targetObject)->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::WriteFloat(const BoundCurve& curve, float value) const
{
    // The flag flips close to zero, not at one half: 0.4 and -0.5 both enable, 0.0005 disables.
    static_cast<Behaviour*>(curve.targetObject)->SetEnabled(value > 0.001f || value < -0.001f);
}

bool MonoBehaviourPropertyBinding::ResolvePath(const core::string& path, bool isObjectReference,
    GenericBinding& out) const
{
    if (isObjectReference || path != kMonoBehaviourEnabledPath)
        return false;
    // BindProperty compares against this same hash, so both have to be computed from the same path
    // string.
    out.attribute = MonoBehaviourEnabledHash();
    out.customFlags = 0;
    return true;
}

const ClassDescriptor* MonoBehaviourPropertyBinding::BindProperty(Object&, const GenericBinding& binding,
    int32_t& propertyIndex) const
{
    if (binding.isObjectReference || binding.attribute != MonoBehaviourEnabledHash())
        return nullptr;
    propertyIndex = 0;
    return TypeOf<bool>();
}

void MonoBehaviourPropertyBinding::Create()
{
    IAnimation& animation = GetAnimationModule();
    // A second Create keeps the binding already registered instead of replacing it.
    if (!animation.IsRegistered() || s_MonoBehaviourEnabledBinding != nullptr)
        return;
    s_MonoBehaviourEnabledBinding = LUDEX_NEW(MonoBehaviourPropertyBinding, kMemAnimation)();  // 16-byte aligned
    animation.RegisterAnimationBinding(TypeOf<MonoBehaviour>(), kBindingType, s_MonoBehaviourEnabledBinding);
}

void MonoBehaviourPropertyBinding::Destroy()
{
    if (s_MonoBehaviourEnabledBinding == nullptr)
        return;
    LUDEX_DELETE(s_MonoBehaviourEnabledBinding, kMemAnimation);
    // Clearing the pointer makes a repeated Destroy harmless and lets a later Create allocate
    // again.
    s_MonoBehaviourEnabledBinding = nullptr;
}

MonoBehaviourPropertyBinding* MonoBehaviourPropertyBinding::Get()
{
    return s_MonoBehaviourEnabledBinding;
}

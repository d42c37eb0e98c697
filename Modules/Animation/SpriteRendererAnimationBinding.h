// Lets animation clips animate a sprite renderer's sprite ("m_Sprite", an object-reference curve) and
// its colour ("m_Color.r" to "m_Color.a").
#pragma once

#include "Runtime/Animation/GenericPropertyBinding.h"

namespace SpriteRendererAnimationBinding
{
    // The animation system's binding type for sprite renderer curves.
    constexpr int32_t kBindingType = 23;

    // Creates the binding and registers it with the binding cache; nothing without a cache.
    void Initialize();
    void Cleanup();
    // Null before Initialize and after Cleanup.
    IAnimationBinding* Get();
}

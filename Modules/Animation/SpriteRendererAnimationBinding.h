// Lets animation clips swap a sprite renderer's sprite ("m_Sprite", an object-reference curve written
// through SpriteRenderer::SetSprite).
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

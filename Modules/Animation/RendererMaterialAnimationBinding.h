// Lets animation clips animate the material properties of any renderer ("material." then a shader
// property name, optionally "." and one component letter); values go to the renderer's own
// property sheet, never to its materials.
#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationBinding.h"

namespace RendererMaterialAnimationBinding
{
    // The animation system's binding type for renderer material curves.
    constexpr int32_t kBindingType = 22;

    // The attribute of a curve: 28 bits of name hash (or, once bound, the property id), the
    // component in bits 28-29 and the kind in bits 30-31.
    enum Kind : uint32_t
    {
        kVectorComponent = 0,
        kColorComponent = 1,
        kFloat = 2,
    };
    constexpr uint32_t MakeAttribute(uint32_t code, uint32_t component, uint32_t kind)
    {
        return (code & 0x0FFFFFFFu) | (component & 3u) << 28 | (kind & 3u) << 30;
    }
    constexpr uint32_t CodeOf(uint32_t attribute)
    {
        return attribute & 0x0FFFFFFFu;
    }
    constexpr int ComponentOf(uint32_t attribute)
    {
        return int((attribute >> 28) & 3u);
    }
    constexpr uint32_t KindOf(uint32_t attribute)
    {
        return attribute >> 30;
    }

    // Creates the binding and registers it with the binding cache; nothing without a cache.
    void Initialize();
    void Cleanup();
    // Null before Initialize and after Cleanup.
    IAnimationBinding* Get();
}
